#pragma once

// Settings the program keeps between runs: none.
namespace tabulo::platform {

// Qt's file dialog reads its last folder, history and sizes from the
// "QtProject" settings and writes them back when it goes, which would make
// the program keep settings between runs. This makes every settings file of
// the process one that is neither found nor written. Tabulo keeps no
// settings of its own, so nothing else is lost.
void keepNoSettings();

} // namespace tabulo::platform
