// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Settings the program keeps between runs: none.
namespace tabulo::platform {

// Qt's file dialog reads its last folder, history and sizes from the
// "QtProject" settings when it is made and writes them back when it goes,
// which would make the program keep settings between runs. While a
// NoSettings lives, the settings files of the process are ones that are
// neither found nor written; once the last one goes, they are where they
// were, so that the rest of the process (a platform theme's own settings,
// say) is left alone.
class NoSettings
{
public:
    NoSettings();
    ~NoSettings();
    NoSettings(const NoSettings &) = delete;
    NoSettings &operator=(const NoSettings &) = delete;
};

} // namespace tabulo::platform
