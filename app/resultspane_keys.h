// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>

class QKeyEvent;

namespace tabulo {

// What Qt's plain editor does for each of its standard keys, in the order it
// tries them.
struct KeyCommand
{
    QKeySequence::StandardKey key;
    int message; // 0: handled in ResultsPane::runKeyCommand
};

// The first command whose key the event is, or none.
const KeyCommand *findKeyCommand(const QKeyEvent *e);

// Backspace, with or without Shift.
bool isBackspace(const QKeyEvent *e);

// Text that typing inserts, as Qt's editors accept it: no Ctrl or Ctrl+Shift
// combinations (AltGr, which is Ctrl+Alt, types), printable characters,
// formatting and private-use characters, and characters beyond the BMP.
bool isTyping(const QKeyEvent *e);

} // namespace tabulo
