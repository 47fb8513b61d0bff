#pragma once

#include <QPlainTextEdit>

namespace tabulo {

// The results pane: a plain editor whose lines are joined with CR LF in its
// whole text.
class ResultsPane : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ResultsPane(QWidget *parent = nullptr);

    // Appends each line as its own line: after the text when that is empty
    // or ends with a line break (the line then ends with one), else after a
    // new line break. The result is the same as appending one line at a
    // time, in a single edit. Appends cannot be undone.
    void appendLines(const QStringList &lines);
    void appendLine(const QString &line) { appendLines({line}); }

    void empty();

    // The whole text, lines separated by CR LF, exactly as the pane holds it.
    QString wholeText() const;
};

} // namespace tabulo
