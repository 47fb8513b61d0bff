// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/textsegments.h"

#include <QTextBoundaryFinder>

namespace tabulo::accessibility {

namespace {

QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType type)
{
    switch (type) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

} // namespace

Segment segmentAt(QStringView text, int offset, QAccessible::TextBoundaryType type)
{
    const int length = int(text.size());
    if (offset < 0 || offset > length)
        return {};
    if (length == 0)
        return {0, 0};
    const bool characters = finderType(type) == QTextBoundaryFinder::Grapheme;
    if (characters && offset == length)
        return {length, length};
    // At the end, the piece that ends there.
    const int at = offset == length ? length - 1 : offset;
    QTextBoundaryFinder finder(finderType(type), text.data(), length);
    finder.setPosition(at);
    // The finder gives -1 where it finds nothing; the text's two ends are
    // boundaries whatever it says.
    int start = finder.isAtBoundary() ? at : int(finder.toPreviousBoundary());
    if (start < 0)
        start = 0;
    finder.setPosition(at);
    int end = int(finder.toNextBoundary());
    if (end <= at)
        end = length;
    return {start, end};
}

Segment segmentBefore(QStringView text, int offset, QAccessible::TextBoundaryType type)
{
    const Segment at = segmentAt(text, offset, type);
    if (!at.isValid() || at.start <= 0)
        return {};
    return segmentAt(text, at.start - 1, type);
}

Segment segmentAfter(QStringView text, int offset, QAccessible::TextBoundaryType type)
{
    const Segment at = segmentAt(text, offset, type);
    if (!at.isValid() || at.end >= text.size())
        return {};
    return segmentAt(text, at.end, type);
}

QString textAround(QStringView text, int offset, QAccessible::TextBoundaryType type, Direction direction,
                   int *startOffset, int *endOffset)
{
    const int length = int(text.size());
    if (offset == -1)
        offset = length;
    Segment piece;
    switch (type) {
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::NoBoundary:
        // One line, and nothing before or after it.
        if (direction == Direction::At && offset >= 0 && offset <= length)
            piece = {0, length};
        break;
    default:
        switch (direction) {
        case Direction::Before:
            piece = segmentBefore(text, offset, type);
            break;
        case Direction::At:
            piece = segmentAt(text, offset, type);
            break;
        case Direction::After:
            piece = segmentAfter(text, offset, type);
            break;
        }
        break;
    }
    *startOffset = piece.start;
    *endOffset = piece.end;
    if (!piece.isValid())
        return {};
    return text.sliced(piece.start, piece.end - piece.start).toString();
}

} // namespace tabulo::accessibility
