// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/lineedittext.h"

#include "accessibility/textsegments.h"

#include <QLineEdit>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace tabulo::accessibility {

LineEditText::LineEditText(QLineEdit *edit)
    : QAccessibleWidget(edit, QAccessible::EditableText)
{
    // As Qt's own: these signals tell a reader the value moved.
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

QLineEdit *LineEditText::lineEdit() const
{
    return static_cast<QLineEdit *>(object());
}

QString LineEditText::readableText() const
{
    return lineEdit()->echoMode() == QLineEdit::Normal ? lineEdit()->text() : QString();
}

QString LineEditText::text(QAccessible::Text t) const
{
    QString str;
    if (t == QAccessible::Value) {
        if (lineEdit()->echoMode() == QLineEdit::Normal)
            str = lineEdit()->text();
        else if (lineEdit()->echoMode() != QLineEdit::NoEcho)
            str = QString(lineEdit()->text().size(), u'*');
    }
    if (str.isEmpty())
        str = QAccessibleWidget::text(t);
    if (str.isEmpty() && t == QAccessible::Description)
        str = lineEdit()->placeholderText();
    return str;
}

void LineEditText::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    QString value = text;
    if (const QValidator *validator = lineEdit()->validator()) {
        int pos = 0;
        if (validator->validate(value, pos) != QValidator::Acceptable)
            return;
    }
    lineEdit()->setText(value);
}

QAccessible::State LineEditText::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.readOnly = lineEdit()->isReadOnly();
    s.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
    s.selectableText = true;
    return s;
}

void *LineEditText::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void LineEditText::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

int LineEditText::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void LineEditText::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void LineEditText::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void LineEditText::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int length = characterCount();
    startOffset = std::clamp(startOffset, 0, length);
    endOffset = endOffset < 0 ? length : std::clamp(endOffset, 0, length);
    lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditText::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void LineEditText::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString LineEditText::text(int startOffset, int endOffset) const
{
    const QString all = readableText();
    if (endOffset < 0 || endOffset > all.size())
        endOffset = int(all.size());
    startOffset = std::max(startOffset, 0);
    if (startOffset >= endOffset)
        return {};
    return all.mid(startOffset, endOffset - startOffset);
}

QString LineEditText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                       int *endOffset) const
{
    if (offset == -2)
        offset = cursorPosition();
    return textAround(readableText(), offset, boundaryType, Direction::Before, startOffset, endOffset);
}

QString LineEditText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                      int *endOffset) const
{
    if (offset == -2)
        offset = cursorPosition();
    return textAround(readableText(), offset, boundaryType, Direction::After, startOffset, endOffset);
}

QString LineEditText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                   int *endOffset) const
{
    if (offset == -2)
        offset = cursorPosition();
    return textAround(readableText(), offset, boundaryType, Direction::At, startOffset, endOffset);
}

int LineEditText::characterCount() const
{
    return int(lineEdit()->text().size());
}

qreal LineEditText::caretX(int position) const
{
    // The edit tells where its caret stands; other places are measured from
    // there along a layout of the same text in the same font.
    const QLineEdit *edit = lineEdit();
    // Qt gives a box centred on the caret.
    const qreal caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center().x();
    QTextLayout layout(edit->displayText(), edit->font());
    QTextOption option;
    option.setTextDirection(edit->layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return caret;
    return caret + line.cursorToX(position) - line.cursorToX(edit->cursorPosition());
}

QRect LineEditText::characterRect(int offset) const
{
    const int length = characterCount();
    if (offset < 0 || offset > length || lineEdit()->echoMode() == QLineEdit::NoEcho)
        return {};
    const QRectF caret = lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const qreal x1 = caretX(offset);
    // The end of the text is a place without width, where the caret stands.
    const qreal x2 = offset < length ? caretX(offset + 1) : x1;
    const QPoint topLeft(qRound(std::min(x1, x2)), qRound(caret.top()));
    return QRect(lineEdit()->mapToGlobal(topLeft), QSize(qRound(std::abs(x2 - x1)), qRound(caret.height())));
}

int LineEditText::offsetAtPoint(const QPoint &point) const
{
    const QPoint p = lineEdit()->mapFromGlobal(point);
    if (!lineEdit()->rect().contains(p))
        return -1;
    // The character under the point, not the caret place nearest to it.
    int position = lineEdit()->cursorPositionAt(p);
    if (position > 0 && p.x() < caretX(position) && lineEdit()->layoutDirection() == Qt::LeftToRight)
        --position;
    return std::min(position, std::max(characterCount() - 1, 0));
}

void LineEditText::scrollToSubstring(int startIndex, int endIndex)
{
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

QString LineEditText::attributes(int offset, int *startOffset, int *endOffset) const
{
    // No attributes of its own: one run over the whole text.
    const int length = characterCount();
    if (offset < 0 || offset > length) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = length;
    return {};
}

void LineEditText::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void LineEditText::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void LineEditText::replaceText(int startOffset, int endOffset, const QString &text)
{
    QString value = lineEdit()->text();
    const int length = int(value.size());
    startOffset = std::clamp(startOffset, 0, length);
    endOffset = endOffset < 0 ? length : std::clamp(endOffset, startOffset, length);
    lineEdit()->setText(value.replace(startOffset, endOffset - startOffset, text));
}

} // namespace tabulo::accessibility
