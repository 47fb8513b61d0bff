// SPDX-License-Identifier: GPL-3.0-or-later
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

    // Qt's Fusion style's own pictures for the folder tree, copied at build
    // time as the style shows them where no icon theme is in use; null on
    // Windows and macOS, whose pictures come from the system.
    Desktop,
    Computer,
    Drive,
    Folder,     // with its open picture for the icon's On state (expanded)
    OpenFolder, // the folder the file list shows
};

// The image at every size it was drawn in at build time, so that it stays
// sharp at the usual screen pixel ratios; no image or icon plugin is loaded,
// and each size is unpacked only when it is first drawn.
QIcon icon(Image image);

} // namespace tabulo::resources
