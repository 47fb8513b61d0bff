#pragma once

#include <QFont>
#include <Qt>

class QWidget;

namespace tabulo {

// The windows' font: "MS Sans Serif" 8 pt where it exists, else a sans face
// with Cyrillic and close metrics at the same pixel height.
QFont dialogFont();

// The flags of the program's windows: a fixed size, a title and a close
// button only.
Qt::WindowFlags fixedWindowFlags(Qt::WindowType type);

// Moves window so that its frame is centred on the screen of anchor (the
// window's own when there is none, else the primary one); the frame counts
// as far as the window system has told its size by now.
void centreOnScreen(QWidget *window, const QWidget *anchor = nullptr);

} // namespace tabulo
