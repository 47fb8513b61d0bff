// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/scintillatext.h"

#include "accessibility/textsegments.h"
#include "core/names.h"

#include <Qsci/qsciscintillabase.h>

#include <QMetaObject>

#include <algorithm>

namespace tabulo::accessibility {

namespace {

using Sci = QsciScintillaBase;

constexpr long utf16Index = Sci::SC_LINECHARACTERINDEX_UTF16;
// Word and sentence pieces are looked for this far either side of an
// offset, so that a line of megabytes costs no more than a short one.
constexpr int pieceWindow = 2048;

// The editor's notifier, which keeps its whole text.
const char *const notifierProperty = "tabulo-accessible-notifier";

long send(const Sci *e, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return e->SendScintilla(message, wParam, lParam);
}

// The index of line starts in UTF-16 units belongs to the document: one the
// editor was given later (a listing loaded whole) gets its own on first use,
// counted once over its text.
bool hasIndex(const Sci *e)
{
    if (send(e, Sci::SCI_GETLINECHARACTERINDEX) & utf16Index)
        return true;
    send(e, Sci::SCI_ALLOCATELINECHARACTERINDEX, utf16Index);
    return send(e, Sci::SCI_GETLINECHARACTERINDEX) & utf16Index;
}

long textLength(const Sci *e)
{
    return send(e, Sci::SCI_GETLENGTH);
}

long lineCount(const Sci *e)
{
    return send(e, Sci::SCI_GETLINECOUNT);
}

long lineStart(const Sci *e, long line)
{
    return line >= lineCount(e) ? textLength(e) : send(e, Sci::SCI_POSITIONFROMLINE, line);
}

// The UTF-16 offset of a line's start.
long lineOffset(const Sci *e, long line)
{
    if (hasIndex(e))
        return send(e, Sci::SCI_INDEXPOSITIONFROMLINE, line, utf16Index);
    return send(e, Sci::SCI_COUNTCODEUNITS, 0, lineStart(e, line));
}

int count(const Sci *e)
{
    return int(lineOffset(e, lineCount(e)));
}

QByteArray bytesBetween(const Sci *e, long start, long end)
{
    QByteArray bytes(end - start + 1, '\0');
    e->SendScintilla(Sci::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.chop(1);
    return bytes;
}

// One character of UTF-8 as Scintilla steps over it: its bytes, its UTF-16
// units and its code point. A byte that starts no valid character is one
// character of its own, and so are the non-characters (U+FFFE, U+FDD0...),
// which Scintilla shows as marked bytes too: those read as U+FFFD.
struct Step
{
    int bytes = 1;
    int units = 1;
    char32_t code = QChar::ReplacementCharacter;
};

Step step(const unsigned char *p, qsizetype left)
{
    if (p[0] < 0x80)
        return {1, 1, p[0]};
    int bytes = 0;
    const char32_t code = core::decodeUtf8(p, p + left, bytes);
    if (bytes == 0)
        return {};
    const int units = bytes == 4 ? 2 : 1;
    const bool nonCharacter = (code & 0xFFFE) == 0xFFFE || (code >= 0xFDD0 && code <= 0xFDEF);
    return {bytes, units, nonCharacter ? char32_t(QChar::ReplacementCharacter) : code};
}

long lineOfPosition(const Sci *e, long position)
{
    return send(e, Sci::SCI_LINEFROMPOSITION, position);
}

int offsetOf(const Sci *e, long position)
{
    position = std::clamp(position, 0L, textLength(e));
    const long line = lineOfPosition(e, position);
    const long start = lineStart(e, line);
    const QByteArray bytes = bytesBetween(e, start, position);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    long units = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const Step s = step(p + i, bytes.size() - i);
        units += s.units;
        i += s.bytes;
    }
    return int(lineOffset(e, line) + units);
}

// The byte position of an offset; one inside a character beyond the BMP is
// that character's start, or with roundUp its end.
long positionOf(const Sci *e, int offset, bool roundUp = false)
{
    offset = std::clamp(offset, 0, count(e));
    long line = 0;
    if (hasIndex(e))
        line = send(e, Sci::SCI_LINEFROMINDEXPOSITION, offset, utf16Index);
    else
        line = lineOfPosition(e, send(e, Sci::SCI_POSITIONRELATIVE, 0, offset));
    const long start = lineStart(e, line);
    long wanted = offset - lineOffset(e, line);
    // Each unit takes at most three bytes.
    const long end = std::min(lineStart(e, line + 1), start + 3 * wanted + 4);
    const QByteArray bytes = bytesBetween(e, start, end);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype i = 0;
    while (wanted > 0 && i < bytes.size()) {
        const Step s = step(p + i, bytes.size() - i);
        if (s.units > wanted && !roundUp)
            break;
        wanted -= s.units;
        i += s.bytes;
    }
    return start + i;
}

// The text between two byte positions, one UTF-16 unit for each that the
// offsets count.
QString textBetween(const Sci *e, long start, long end)
{
    const long length = textLength(e);
    start = std::clamp(start, 0L, length);
    end = std::clamp(end, start, length);
    const QByteArray bytes = bytesBetween(e, start, end);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const Step s = step(p + i, bytes.size() - i);
        if (s.units == 2 && s.code == QChar::ReplacementCharacter)
            text += QString(2, QChar::ReplacementCharacter);
        else
            text += QStringView(QChar::fromUcs4(s.code));
        i += s.bytes;
    }
    return text;
}

// A change in pieces of at most `most` bytes, each cut before a character's
// first byte: no one message to the reader carries a whole listing.
template <typename Tell>
void inPieces(const Sci *e, long position, long length, long most, Tell tell)
{
    const long end = position + length;
    for (long from = position; from < end;) {
        long to = std::min(end, from + most);
        for (int back = 0; back < 3 && to < end && to > from + 1
             && (send(e, Sci::SCI_GETCHARAT, uintptr_t(to)) & 0xC0) == 0x80;
             ++back)
            --to;
        tell(from, to);
        from = to;
    }
}

} // namespace

struct ScintillaText::Piece
{
    Segment segment;
    QString text;
};

// Qt makes the interface as the pane shows, screen reader or not: the index
// of line starts is made on the first question only.
ScintillaText::ScintillaText(QsciScintillaBase *editor)
    : QAccessibleWidget(editor, QAccessible::EditableText)
{
}

// Deleted as its editor goes (QWidget's end tells the cache), when no
// message can reach the editor any more: the document takes the index along.
ScintillaText::~ScintillaText() = default;

QsciScintillaBase *ScintillaText::editor() const
{
    return static_cast<QsciScintillaBase *>(object());
}

QAccessible::State ScintillaText::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = send(editor(), Sci::SCI_GETREADONLY) != 0;
    s.editable = !s.readOnly;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

void *ScintillaText::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void ScintillaText::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = offsetOf(editor(), send(editor(), Sci::SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(editor(), send(editor(), Sci::SCI_GETSELECTIONEND));
}

int ScintillaText::selectionCount() const
{
    return send(editor(), Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
}

void ScintillaText::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ScintillaText::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        send(editor(), Sci::SCI_SETEMPTYSELECTION, send(editor(), Sci::SCI_GETCURRENTPOS));
}

void ScintillaText::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    if (endOffset < 0)
        endOffset = count(editor());
    send(editor(), Sci::SCI_SETSEL, positionOf(editor(), startOffset), positionOf(editor(), endOffset));
}

int ScintillaText::cursorPosition() const
{
    return offsetOf(editor(), send(editor(), Sci::SCI_GETCURRENTPOS));
}

void ScintillaText::setCursorPosition(int position)
{
    send(editor(), Sci::SCI_GOTOPOS, positionOf(editor(), position));
}

QString ScintillaText::text(int startOffset, int endOffset) const
{
    const int n = count(editor());
    if (endOffset < 0 || endOffset > n)
        endOffset = n;
    startOffset = std::max(startOffset, 0);
    if (startOffset >= endOffset)
        return {};
    if (startOffset == 0 && endOffset == n) {
        if (auto *notifier = static_cast<ScintillaNotifier *>(editor()->property(notifierProperty).value<QObject *>()))
            return notifier->wholeText();
    }
    // Whole characters, then cut to the offsets: half of a pair is what
    // Qt's own text would give there too.
    const long start = positionOf(editor(), startOffset);
    const int base = offsetOf(editor(), start);
    const QString whole = textBetween(editor(), start, positionOf(editor(), endOffset, true));
    return whole.mid(startOffset - base, endOffset - startOffset);
}

int ScintillaText::characterCount() const
{
    return count(editor());
}

ScintillaText::Piece ScintillaText::pieceAt(int offset, QAccessible::TextBoundaryType type) const
{
    const Sci *e = editor();
    const long line = send(e, Sci::SCI_LINEFROMPOSITION, positionOf(e, offset));
    const int lineBegin = int(lineOffset(e, line));
    const int lineEnd = int(lineOffset(e, line + 1));
    const int from = std::max(lineBegin, offset - pieceWindow);
    const int to = std::min(lineEnd, offset + pieceWindow);
    const long fromPosition = positionOf(e, from);
    const int base = offsetOf(e, fromPosition);
    const QString window = textBetween(e, fromPosition, positionOf(e, to));
    const Segment local = segmentAt(window, std::clamp(offset - base, 0, int(window.size())), type);
    if (!local.isValid())
        return {};
    return {{base + local.start, base + local.end}, window.sliced(local.start, local.end - local.start)};
}

QString ScintillaText::around(int offset, QAccessible::TextBoundaryType type, int direction, int *startOffset,
                              int *endOffset) const
{
    const Sci *e = editor();
    const int n = count(e);
    if (offset == -2)
        offset = cursorPosition();
    else if (offset == -1)
        offset = n;
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset > n)
        return {};

    switch (type) {
    case QAccessible::NoBoundary:
        if (direction != 0)
            return {};
        *startOffset = 0;
        *endOffset = n;
        return textBetween(e, 0, textLength(e));
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
        // A line with its line break; after a last line break comes an
        // empty line at the very end.
        const long line = send(e, Sci::SCI_LINEFROMPOSITION, positionOf(e, offset)) + direction;
        if (line < 0 || line >= lineCount(e))
            return {};
        const long start = lineStart(e, line);
        const long end = lineStart(e, line + 1);
        *startOffset = int(lineOffset(e, line));
        *endOffset = offsetOf(e, end);
        return textBetween(e, start, end);
    }
    default:
        break;
    }

    // Characters, words and sentences: at the end of the text, a character
    // is empty and a word or sentence is the one that ends there.
    Piece piece;
    if (offset == n && (type == QAccessible::CharBoundary || n == 0))
        piece = {{n, n}, {}};
    else
        piece = pieceAt(offset == n ? n - 1 : offset, type);
    if (direction < 0) {
        if (piece.segment.start <= 0)
            return {};
        piece = pieceAt(piece.segment.start - 1, type);
    } else if (direction > 0) {
        if (piece.segment.end >= n)
            return {};
        piece = pieceAt(piece.segment.end, type);
    }
    if (!piece.segment.isValid())
        return {};
    *startOffset = piece.segment.start;
    *endOffset = piece.segment.end;
    return piece.text;
}

QString ScintillaText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                        int *endOffset) const
{
    return around(offset, boundaryType, -1, startOffset, endOffset);
}

QString ScintillaText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                       int *endOffset) const
{
    return around(offset, boundaryType, 1, startOffset, endOffset);
}

QString ScintillaText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                    int *endOffset) const
{
    return around(offset, boundaryType, 0, startOffset, endOffset);
}

QRect ScintillaText::characterRect(int offset) const
{
    const Sci *e = editor();
    const int n = count(e);
    if (offset < 0 || offset > n)
        return {};
    const long position = positionOf(e, offset);
    const long line = send(e, Sci::SCI_LINEFROMPOSITION, position);
    const long lineEnd = send(e, Sci::SCI_GETLINEENDPOSITION, line);
    const int height = int(send(e, Sci::SCI_TEXTHEIGHT, line));
    const int spaceWidth = int(e->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, " "));
    int x = 0;
    int width = 0;
    if (position < lineEnd) {
        x = int(send(e, Sci::SCI_POINTXFROMPOSITION, 0, position));
        // Not Scintilla's relative position: one unit into a pair sends it
        // to the end of the text and back.
        const long next = std::min(positionOf(e, offset + 1, true), lineEnd);
        width = int(send(e, Sci::SCI_POINTXFROMPOSITION, 0, std::max(next, position + 1))) - x;
        if (next <= position)
            width = spaceWidth;
    } else {
        // The line break's characters stand side by side after the line's
        // text, a space wide each; the end of the text has no width.
        x = int(send(e, Sci::SCI_POINTXFROMPOSITION, 0, lineEnd))
            + spaceWidth * (offset - offsetOf(e, lineEnd));
        width = offset < n ? spaceWidth : 0;
    }
    const int y = int(send(e, Sci::SCI_POINTYFROMPOSITION, 0, position));
    return QRect(editor()->viewport()->mapToGlobal(QPoint(x, y)), QSize(std::max(width, 0), height));
}

int ScintillaText::offsetAtPoint(const QPoint &point) const
{
    const QWidget *view = editor()->viewport();
    const QPoint p = view->mapFromGlobal(point);
    if (!view->rect().contains(p))
        return -1;
    const long position = send(editor(), Sci::SCI_CHARPOSITIONFROMPOINT, p.x(), p.y());
    if (position < 0)
        return -1;
    // Scintilla gives the caret place nearest the point: for a point in a
    // character's right half that is the next one's start, and beyond a
    // line's text the line break's. The character is the one whose own
    // rectangle holds the point (a pair beyond the BMP spans two units).
    const int nearest = offsetOf(editor(), position);
    for (const int offset : {nearest, nearest - 1, nearest + 1, nearest - 2}) {
        const QRect r = characterRect(offset);
        if (offset >= 0 && r.contains(point))
            return offset == 0 || characterRect(offset - 1) != r ? offset : offset - 1;
    }
    return -1;
}

void ScintillaText::scrollToSubstring(int startIndex, int endIndex)
{
    send(editor(), Sci::SCI_SCROLLRANGE, positionOf(editor(), endIndex), positionOf(editor(), startIndex));
}

QString ScintillaText::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One style for all the text: one run, never an empty one.
    const int n = count(editor());
    if (offset < 0 || offset > n) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = n;
    return {};
}

void ScintillaText::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void ScintillaText::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void ScintillaText::replaceText(int startOffset, int endOffset, const QString &text)
{
    Sci *e = editor();
    if (send(e, Sci::SCI_GETREADONLY))
        return;
    if (endOffset < 0)
        endOffset = count(e);
    const long start = positionOf(e, startOffset);
    const long end = std::max(start, positionOf(e, endOffset));
    const QByteArray bytes = text.toUtf8();
    send(e, Sci::SCI_BEGINUNDOACTION);
    send(e, Sci::SCI_SETTARGETRANGE, start, end);
    e->SendScintilla(Sci::SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    send(e, Sci::SCI_ENDUNDOACTION);
}

ScintillaNotifier::ScintillaNotifier(QsciScintillaBase *editor)
    : QObject(editor)
    , m_editor(editor)
{
    editor->setProperty(notifierProperty, QVariant::fromValue<QObject *>(this));
    connect(editor, &Sci::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length) { modified(position, type, length); });
    connect(editor, &Sci::SCN_UPDATEUI, this, [this] { updated(); });
    QAccessible::installActivationObserver(this);
    accessibilityActiveChanged(QAccessible::isActive());
}

ScintillaNotifier::~ScintillaNotifier()
{
    QAccessible::removeActivationObserver(this);
    m_editor->setProperty(notifierProperty, QVariant());
}

void ScintillaNotifier::accessibilityActiveChanged(bool active)
{
    // Only the notices of changes to come: Scintilla's notices of changes
    // done would have QScintilla count the text from its start for each.
    // Without a screen reader nobody listens, and nothing is sent.
    const long mask = active ? long(Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE) : 0L;
    send(m_editor, Sci::SCI_SETMODEVENTMASK, mask);
    if (!active) {
        m_whole = QString();
        m_wholeDocument = 0;
    }
}

bool ScintillaNotifier::wholeTextHolds() const
{
    return m_wholeDocument != 0 && m_wholeDocument == send(m_editor, Sci::SCI_GETDOCPOINTER);
}

const QString &ScintillaNotifier::wholeText()
{
    flush();
    if (!wholeTextHolds() || m_whole.size() != count(m_editor)) {
        m_whole = textBetween(m_editor, 0, textLength(m_editor));
        m_wholeDocument = QAccessible::isActive() ? send(m_editor, Sci::SCI_GETDOCPOINTER) : 0;
    }
    return m_whole;
}

void ScintillaNotifier::modified(int position, int type, int length)
{
    flush();
    if (!QAccessible::isActive())
        return;
    if (type & Sci::SC_MOD_BEFOREINSERT) {
        // The text is there once the insert is done: told before the next
        // change, or once control is back in the event loop.
        m_pendingPosition = position;
        m_pendingLength = length;
        QMetaObject::invokeMethod(this, &ScintillaNotifier::flush, Qt::QueuedConnection);
    } else if ((type & Sci::SC_MOD_BEFOREDELETE) && length > 0) {
        const int offset = offsetOf(m_editor, position);
        // Each piece, once gone, leaves the next at the same offset.
        if (wholeTextHolds()) {
            // Cut from the kept text, which is UTF-16 already: a piece of a
            // third as many units holds at most as many bytes in UTF-8.
            const qsizetype units = offsetOf(m_editor, position + length) - offset;
            const QStringView gone = QStringView(m_whole).mid(offset, units);
            for (qsizetype at = 0; at < gone.size();) {
                qsizetype piece = std::min(gone.size() - at, qsizetype(largestToldChange / 3));
                if (at + piece < gone.size() && gone.at(at + piece - 1).isHighSurrogate())
                    --piece;
                QAccessibleTextRemoveEvent event(m_editor, offset, gone.mid(at, piece).toString());
                QAccessible::updateAccessibility(&event);
                at += piece;
            }
            m_whole.remove(offset, units);
        } else {
            inPieces(m_editor, position, length, largestToldChange, [this, offset](long from, long to) {
                QAccessibleTextRemoveEvent event(m_editor, offset, textBetween(m_editor, from, to));
                QAccessible::updateAccessibility(&event);
            });
        }
    }
}

void ScintillaNotifier::flush()
{
    if (m_pendingPosition < 0)
        return;
    const long position = m_pendingPosition;
    const long length = m_pendingLength;
    m_pendingPosition = -1;
    if (length <= 0 || !QAccessible::isActive())
        return;
    const bool keep = wholeTextHolds();
    inPieces(m_editor, position, length, largestToldChange, [this, keep](long from, long to) {
        const int offset = offsetOf(m_editor, from);
        const QString text = textBetween(m_editor, from, to);
        if (keep)
            m_whole.insert(offset, text);
        QAccessibleTextInsertEvent event(m_editor, offset, text);
        QAccessible::updateAccessibility(&event);
    });
}

void ScintillaNotifier::updated()
{
    flush();
    if (!QAccessible::isActive())
        return;
    const int caret = offsetOf(m_editor, send(m_editor, Sci::SCI_GETCURRENTPOS));
    if (caret != m_caret) {
        m_caret = caret;
        QAccessibleTextCursorEvent event(m_editor, caret);
        QAccessible::updateAccessibility(&event);
    }
    int start = 0;
    int end = 0;
    if (!send(m_editor, Sci::SCI_GETSELECTIONEMPTY)) {
        start = offsetOf(m_editor, send(m_editor, Sci::SCI_GETSELECTIONSTART));
        end = offsetOf(m_editor, send(m_editor, Sci::SCI_GETSELECTIONEND));
    }
    if (start != m_selectionStart || end != m_selectionEnd) {
        m_selectionStart = start;
        m_selectionEnd = end;
        QAccessibleTextSelectionEvent event(m_editor, start, end);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace tabulo::accessibility
