// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>

class QsciScintillaBase;

namespace tabulo::accessibility {

// What a screen reader reads of a Scintilla editor in UTF-8, in place of
// QScintilla's own interface, which reads past the end of the text (and
// crashes on the last character's place), puts every character at the first
// one's place and counts the text from its start on every call. Offsets are
// UTF-16 units, as Qt counts them; Scintilla's index of line starts in those
// units makes each call cost a line's length, not the text's. Every offset
// answers: past the end there is no character and an empty rectangle.
class ScintillaText : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface
{
public:
    explicit ScintillaText(QsciScintillaBase *editor);
    ~ScintillaText() override;

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    // The widget's own text(QAccessible::Text) stays visible beside this one.
    using QAccessibleWidget::text;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QsciScintillaBase *editor() const;
    // The piece of text of that kind around an offset inside the text.
    struct Piece;
    Piece pieceAt(int offset, QAccessible::TextBoundaryType type) const;
    QString around(int offset, QAccessible::TextBoundaryType type, int direction, int *startOffset,
                   int *endOffset) const;
};

// Tells screen readers of a Scintilla editor's changes while one may listen:
// text put in and taken out, the caret and the selection, in the offsets of
// ScintillaText. It takes Scintilla's notices of changes to come, so that
// QScintilla's own notices, which count the text from its start for each
// change, are never made. Lives as long as its editor.
class ScintillaNotifier : public QObject, private QAccessible::ActivationObserver
{
public:
    explicit ScintillaNotifier(QsciScintillaBase *editor);
    ~ScintillaNotifier() override;

    // Changes larger than this many bytes are told in pieces of this size:
    // one message with the text of a whole listing could pass what the bus
    // carries.
    static constexpr long largestToldChange = 4 << 20;

    // Tells of the insert Scintilla announced, now that it is done.
    void flush();

    // The whole text in UTF-16, made once per document while a reader
    // listens and then kept in step with its changes: Orca asks for all of
    // it on every key typed, which would otherwise convert the whole
    // listing each time.
    const QString &wholeText();

private:
    void accessibilityActiveChanged(bool active) override;
    void modified(int position, int type, int length);
    void updated();
    bool wholeTextHolds() const;

    QString m_whole;
    long m_wholeDocument = 0; // none made

    QsciScintillaBase *m_editor;
    long m_pendingPosition = -1;
    long m_pendingLength = 0;
    int m_caret = -1;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
};

} // namespace tabulo::accessibility
