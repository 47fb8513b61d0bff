#include "app/resultspane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tabulo {

ResultsPane::ResultsPane(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

void ResultsPane::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    QTextDocument *doc = document();
    const bool endsWithBreak = doc->isEmpty()
        || (doc->blockCount() > 1 && doc->lastBlock().length() == 1);
    QString text = lines.join(u'\n');
    if (endsWithBreak)
        text += u'\n';
    else
        text.prepend(u'\n');

    // Inserting with undo off is much faster for long listings, and an
    // append is not meant to be undone.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    doc->setUndoRedoEnabled(undo);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void ResultsPane::empty()
{
    clear();
}

QString ResultsPane::wholeText() const
{
    // toRawText keeps non-breaking spaces, which toPlainText would turn into spaces.
    const QString text = document()->toRawText();
    const auto isBreak = [](QChar c) {
        return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n';
    };
    QString out(text.size() + std::count_if(text.cbegin(), text.cend(), isBreak), Qt::Uninitialized);
    QChar *to = out.data();
    for (const QChar c : text) {
        if (isBreak(c)) {
            *to++ = u'\r';
            *to++ = u'\n';
        } else {
            *to++ = c;
        }
    }
    return out;
}

} // namespace tabulo
