// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/resultspane_keys.h"

#include <Qsci/qsciscintillabase.h>

#include <QKeyEvent>

namespace tabulo {

namespace {

const KeyCommand keyCommands[] = {
    {QKeySequence::SelectAll, QsciScintillaBase::SCI_SELECTALL},
    {QKeySequence::Copy, QsciScintillaBase::SCI_COPY},
    {QKeySequence::SelectPreviousPage, QsciScintillaBase::SCI_PAGEUPEXTEND},
    {QKeySequence::SelectNextPage, 0},
    {QKeySequence::MoveToPreviousPage, QsciScintillaBase::SCI_PAGEUP},
    {QKeySequence::MoveToNextPage, 0},
    {QKeySequence::MoveToNextChar, QsciScintillaBase::SCI_CHARRIGHT},
    {QKeySequence::MoveToPreviousChar, QsciScintillaBase::SCI_CHARLEFT},
    {QKeySequence::SelectNextChar, QsciScintillaBase::SCI_CHARRIGHTEXTEND},
    {QKeySequence::SelectPreviousChar, QsciScintillaBase::SCI_CHARLEFTEXTEND},
    {QKeySequence::SelectNextWord, QsciScintillaBase::SCI_WORDRIGHTEXTEND},
    {QKeySequence::SelectPreviousWord, QsciScintillaBase::SCI_WORDLEFTEXTEND},
    {QKeySequence::SelectStartOfLine, QsciScintillaBase::SCI_HOMEEXTEND},
    {QKeySequence::SelectEndOfLine, QsciScintillaBase::SCI_LINEENDEXTEND},
    {QKeySequence::SelectStartOfBlock, QsciScintillaBase::SCI_HOMEEXTEND},
    {QKeySequence::SelectEndOfBlock, QsciScintillaBase::SCI_LINEENDEXTEND},
    {QKeySequence::SelectStartOfDocument, QsciScintillaBase::SCI_DOCUMENTSTARTEXTEND},
    {QKeySequence::SelectEndOfDocument, QsciScintillaBase::SCI_DOCUMENTENDEXTEND},
    {QKeySequence::SelectPreviousLine, 0},
    {QKeySequence::SelectNextLine, 0},
    {QKeySequence::MoveToNextWord, QsciScintillaBase::SCI_WORDRIGHT},
    {QKeySequence::MoveToPreviousWord, QsciScintillaBase::SCI_WORDLEFT},
    {QKeySequence::MoveToEndOfBlock, QsciScintillaBase::SCI_LINEEND},
    {QKeySequence::MoveToStartOfBlock, QsciScintillaBase::SCI_HOME},
    {QKeySequence::MoveToNextLine, QsciScintillaBase::SCI_LINEDOWN},
    {QKeySequence::MoveToPreviousLine, QsciScintillaBase::SCI_LINEUP},
    {QKeySequence::MoveToStartOfLine, QsciScintillaBase::SCI_HOME},
    {QKeySequence::MoveToEndOfLine, QsciScintillaBase::SCI_LINEEND},
    {QKeySequence::MoveToStartOfDocument, QsciScintillaBase::SCI_DOCUMENTSTART},
    {QKeySequence::MoveToEndOfDocument, QsciScintillaBase::SCI_DOCUMENTEND},
    {QKeySequence::InsertParagraphSeparator, 0},
    {QKeySequence::InsertLineSeparator, 0},
    {QKeySequence::Undo, QsciScintillaBase::SCI_UNDO},
    {QKeySequence::Redo, QsciScintillaBase::SCI_REDO},
    {QKeySequence::Cut, QsciScintillaBase::SCI_CUT},
    {QKeySequence::Paste, 0},
    {QKeySequence::Delete, QsciScintillaBase::SCI_CLEAR},
    {QKeySequence::Backspace, QsciScintillaBase::SCI_DELETEBACK},
    {QKeySequence::DeleteEndOfWord, 0},
    {QKeySequence::DeleteStartOfWord, 0},
    {QKeySequence::DeleteEndOfLine, 0},
};

} // namespace

const KeyCommand *findKeyCommand(const QKeyEvent *e)
{
    for (const KeyCommand &command : keyCommands) {
        if (e->matches(command.key))
            return &command;
    }
    return nullptr;
}

bool isBackspace(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier);
}

bool isTyping(const QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    if (e->modifiers() == Qt::ControlModifier || e->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
        || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace tabulo
