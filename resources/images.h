#pragma once

#include <QIcon>

namespace tabulo::resources {

// The program's own pictures.
enum class Image {
    Tick,    // green tick: go to the typed path
    Play,    // green play arrow: run
    Floppy,  // floppy disk: save
    Cross,   // red cross: clear
    About,   // the program's picture with a question mark
    Program, // the program's picture, its window icon
};

// The image at every size it was drawn in at build time, so that it stays
// sharp at the usual screen pixel ratios; no image or icon plugin is loaded.
QIcon icon(Image image);

} // namespace tabulo::resources
