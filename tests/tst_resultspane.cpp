#include "app/resultspane.h"

#include <QTest>

using tabulo::ResultsPane;

class TestResultsPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void append_data();
    void append();
    void batchEqualsOneByOne_data() { append_data(); }
    void batchEqualsOneByOne();
    void wholeTextKeepsCharacters();
    void appendCannotBeUndone();
    void empty();
};

void TestResultsPane::append_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("after");
    QTest::newRow("into empty pane") << "" << QStringList{"a.txt", "b.avi"} << "a.txt\r\nb.avi\r\n";
    QTest::newRow("after a line break") << "x\n" << QStringList{"a"} << "x\r\na\r\n";
    QTest::newRow("after typed text without break") << "typed" << QStringList{"a", "b"}
                                                     << "typed\r\na\r\nb";
    QTest::newRow("empty line into empty pane") << "" << QStringList{""} << "\r\n";
    QTest::newRow("empty line ends the last line") << "typed" << QStringList{""} << "typed\r\n";
    QTest::newRow("nothing appended") << "typed" << QStringList{} << "typed";
}

void TestResultsPane::append()
{
    QFETCH(QString, before);
    QFETCH(QStringList, lines);
    QFETCH(QString, after);
    ResultsPane pane;
    pane.setPlainText(before);
    pane.appendLines(lines);
    QCOMPARE(pane.wholeText(), after);
}

void TestResultsPane::batchEqualsOneByOne()
{
    QFETCH(QString, before);
    QFETCH(QStringList, lines);
    ResultsPane batch, single;
    batch.setPlainText(before);
    single.setPlainText(before);
    batch.appendLines(lines);
    for (const QString &line : lines)
        single.appendLine(line);
    QCOMPARE(batch.wholeText(), single.wholeText());
}

void TestResultsPane::wholeTextKeepsCharacters()
{
    ResultsPane pane;
    pane.setPlainText(QStringLiteral("a\u00A0b\tc\nлиния"));
    QCOMPARE(pane.wholeText(), QStringLiteral("a\u00A0b\tc\r\nлиния"));
}

void TestResultsPane::appendCannotBeUndone()
{
    ResultsPane pane;
    pane.appendLines({"a", "b"});
    pane.undo();
    QCOMPARE(pane.wholeText(), "a\r\nb\r\n");
    QCOMPARE(pane.textCursor().position(), pane.document()->characterCount() - 1);
}

void TestResultsPane::empty()
{
    ResultsPane pane;
    pane.setPlainText(QStringLiteral("typed by hand"));
    pane.empty();
    QCOMPARE(pane.wholeText(), QString());
}

QTEST_MAIN(TestResultsPane)
#include "tst_resultspane.moc"
