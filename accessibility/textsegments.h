// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QString>
#include <QStringView>

namespace tabulo::accessibility {

// A piece of text found for a screen reader: [start, end) in UTF-16 units,
// both -1 when there is no such piece.
struct Segment
{
    int start = -1;
    int end = -1;

    bool isValid() const { return start >= 0 && end >= start; }
    bool operator==(const Segment &) const = default;
};

// The characters, words and sentences of a short text, answered at every
// offset from 0 to the text's length: what Qt's own finder loops on for ever
// at the end of a text, or at a start without a word, here always ends.
//
// A word or sentence piece runs from one boundary of Unicode's text
// segmentation to the next, so a run of separators is a piece of its own
// ("/", "home", "/"). At the end of the text the last piece is the one at the
// offset, as a word start before the offset is in AT-SPI; a character piece
// there is empty. An offset outside the text has no piece.
Segment segmentAt(QStringView text, int offset, QAccessible::TextBoundaryType type);
// The piece before the one at offset, and the one after it.
Segment segmentBefore(QStringView text, int offset, QAccessible::TextBoundaryType type);
Segment segmentAfter(QStringView text, int offset, QAccessible::TextBoundaryType type);

// The three queries of QAccessibleTextInterface over a whole short text, with
// its line and no-boundary rules (a single line edit is one line).
enum class Direction { Before, At, After };
QString textAround(QStringView text, int offset, QAccessible::TextBoundaryType type, Direction direction,
                   int *startOffset, int *endOffset);

} // namespace tabulo::accessibility
