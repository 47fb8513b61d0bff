// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QWidget;

namespace tabulo {

// The windows' font: "MS Sans Serif" 8 pt where it exists, else a sans face
// with Cyrillic and close metrics at the same pixel height.
QFont dialogFont();

// Tooltips in the system's own font for them, where it names one (Windows:
// its status font), once the QApplication stands.
void useSystemTipFont();

// The flags of the program's windows: a fixed size, a title and a close
// button only.
Qt::WindowFlags fixedWindowFlags(Qt::WindowType type);

// Where a window's frame of that size first stands: centred in the
// screen's available area, but never with its top-left corner, and so its
// title bar, above or left of the area's: a window larger than the screen
// starts at the area's top-left.
QPoint placeOnScreen(QSize frame, const QRect &available);

// Moves window to placeOnScreen on the screen of anchor (the window's own
// when there is none, else the primary one); the frame counts as far as the
// window system has told its size by now.
void centreOnScreen(QWidget *window, const QWidget *anchor = nullptr);

// Moves window down or right where its frame's top-left corner is off its
// screen's available area: once the window system has framed a window, its
// title bar may stand above the place worked out without it.
void keepTitleBarOnScreen(QWidget *window);

} // namespace tabulo
