// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/look.h"
#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"
#include "texts/texts.h"

#include "mainwindowtest.h"
#include "testdir.h"
#include "panetext.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

using namespace tabulo;
using Sci = QsciScintillaBase;

// Drives a ResultsPane with keystrokes, pastes, drops and appended lines, and compares the exact
// bytes it then holds with expected bytes or with what a QPlainTextEdit does on the same input.
// Some tests use the pane inside the main window, reached through pane(), while others make panes
// of their own. Functions ending in _data fill a table, and the function of the same name runs
// once for each row of it. The rule behind most expected bytes is how an appended line is joined
// to the text before it: the line and CR LF after a line break or in an empty pane, otherwise CR
// LF and then the line. Caret positions sent to Scintilla count bytes, while those of Qt's editors
// count characters with one for a line break, so tests using both must convert.
class TestResultsPane : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row, not just each function, so a row
    // starts with a new window and directory and may leave both in any state.
    void init();
    void cleanup();
    void bytes_data();
    void bytes();
    void millionLinesEqualOneBatch();
    void piecesEqualOneBatch_data();
    void piecesEqualOneBatch();
    void appendCannotBeUndone();
    void appendShowsItsEnd();
    void insertKeepsBytes_data();
    void insertKeepsBytes();
    void keysAsInQtEdits_data();
    void keysAsInQtEdits();
    void tabLeavesPane();
    void contextMenu_data();
    void contextMenu();
    void lookFollowsWindow();
    void screenReaderReadsText();

private:
    // Types text, letters beyond ASCII included, as a keyboard would.
    static void type(QWidget *w, const QString &text)
    {
        // QTest::keyClicks takes only characters it can map to a key, so a letter beyond ASCII is
        // sent as a hand-made press and release with an unknown key code. The letter travels in
        // the event's text, from which the pane has to take it.
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(w, QString(c));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
    // Saves the pane through the window's own button and returns the bytes that reached the disk.
    // The file name and the Yes are queued before the click, because the dialogs are answered
    // while the click is being handled.
    QByteArray saved()
    {
        m_dialog.replies = {m_dir->file(QStringLiteral("saved.txt"))};
        m_box.answers = {MessageBox::Answer::Yes};
        click("cmdSave");
        return m_dir->read(QStringLiteral("saved.txt"));
    }

    // Made anew by init() and dropped by cleanup(); a test may use it only in between.
    std::unique_ptr<TestDir> m_dir;
};

void TestResultsPane::initTestCase()
{
    // Points QStandardPaths at test locations, so that the window does not read or write the
    // user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestResultsPane::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(openWindow());
    // The clipboard outlives a row, so text copied by the row before would otherwise still be
    // there to paste.
    QGuiApplication::clipboard()->clear();
}

void TestResultsPane::cleanup()
{
    // The window is closed before its directory goes, as the file list may still be showing that
    // directory.
    closeWindow();
    // TestDir removes the files named by raw bytes too.
    m_dir.reset();
}

// Rows follow one text through typing, a key press, a paste and a run, in that order; an empty
// column skips its step. The byte before the run decides the layout: "x\n" is followed by
// "a.txt\r\n", whereas "x" is followed by "\r\na.txt" with no break at the end. Breaks already
// there stay as they are, be they CR, LF or both.
void TestResultsPane::bytes_data()
{
    QTest::addColumn<QByteArray>("before"); // the pane's bytes at the start
    QTest::addColumn<QString>("typed");     // then typed at its end
    QTest::addColumn<QKeySequence>("keys"); // then pressed
    QTest::addColumn<QString>("pasted");    // then pasted from the clipboard
    QTest::addColumn<QList<QByteArray>>("names"); // then listed by «Готово», not clearing
    QTest::addColumn<QByteArray>("after");  // the pane's bytes and the saved file's
    const QList<QByteArray> a{"a.txt"};
    QTest::newRow("empty pane") << QByteArray() << "" << QKeySequence() << "" << QList<QByteArray>{"a.txt", "b.avi"}
                                << QByteArray("a.txt\r\nb.avi\r\n");
    QTest::newRow("ends in CR LF") << QByteArray("x\r\n") << "" << QKeySequence() << "" << a
                                   << QByteArray("x\r\na.txt\r\n");
    QTest::newRow("ends in LF, kept") << QByteArray("x\n") << "" << QKeySequence() << "" << a
                                      << QByteArray("x\na.txt\r\n");
    QTest::newRow("ends in CR, kept") << QByteArray("x\r") << "" << QKeySequence() << "" << a
                                      << QByteArray("x\ra.txt\r\n");
    QTest::newRow("ends in no break") << QByteArray("x") << "" << QKeySequence() << "" << a
                                      << QByteArray("x\r\na.txt");
    // The letter й is the two bytes D0 B9 in UTF-8. As the typed line has no break, b.avi is put
    // after CR LF and gets none of its own.
    QTest::newRow("last line typed by hand, in UTF-8") << QByteArray("a.txt\r\n") << "typed й" << QKeySequence()
                                                       << "" << QList<QByteArray>{"b.avi"}
                                                       << QByteArray("a.txt\r\ntyped \xd0\xb9\r\nb.avi");
    // With no names there is no run, so the row shows that saving by itself adds no line break to
    // the last line.
    QTest::newRow("typed line without a run") << QByteArray("a.txt\r\n") << "typed" << QKeySequence() << ""
                                              << QList<QByteArray>{} << QByteArray("a.txt\r\ntyped");
    // Enter has to insert CR LF, not LF alone. The text is then "x\r\n", which ends in a break, so
    // a.txt is followed by its own CR LF.
    QTest::newRow("Enter") << QByteArray() << "x" << QKeySequence(Qt::Key_Return) << "" << a
                           << QByteArray("x\r\na.txt\r\n");
    QTest::newRow("Shift+Enter") << QByteArray() << "x" << QKeySequence(Qt::ShiftModifier | Qt::Key_Return) << ""
                                 << a << QByteArray("x\r\na.txt\r\n");
    QTest::newRow("pasted LF-only text") << QByteArray() << "" << QKeySequence() << "p\nq\n" << a
                                         << QByteArray("p\nq\na.txt\r\n");
    // U+2028, the bytes E2 80 A8, is a line separator in Unicode, but only CR and LF count as
    // breaks here. The pane must therefore put CR LF before a.txt.
    QTest::newRow("pasted text ending in U+2028: no break") << QByteArray() << "" << QKeySequence() << "p\u2028"
                                                            << a << QByteArray("p\xe2\x80\xa8\r\na.txt");
#ifndef Q_OS_WIN
    // Names NTFS cannot hold.
    QTest::newRow("name with invalid bytes") << QByteArray() << "" << QKeySequence() << ""
                                             << QList<QByteArray>{"bad\xff\xfe.txt"}
                                             << QByteArray("bad\xff\xfe.txt\r\n");
    // The break inside the name comes out as a question mark, so that one file stays one line of
    // the list.
    QTest::newRow("name with a line break") << QByteArray() << "" << QKeySequence() << ""
                                            << QList<QByteArray>{"line\nbreak"} << QByteArray("line?break\r\n");
#endif
}

void TestResultsPane::bytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, pasted);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, after);
    ResultsPane *p = pane();
    testing::setText(*p, before);
    // Typing and pasting act at the caret, which must stand behind the starting text for the
    // columns to be added in order.
    p->SendScintilla(Sci::SCI_DOCUMENTEND);
    type(p, typed);
    if (!keys.isEmpty())
        QTest::keySequence(p, keys);
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        p->paste();
    }
    if (!names.isEmpty()) {
        // The files must exist before the directory is set and its list read, or the run would
        // have nothing to put out.
        for (const QByteArray &name : names)
            QVERIFY(m_dir->makeNative(name));
        child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
        QVERIFY(listRead());
        // Toggles the clearing of the pane, so that the run adds to the text prepared above
        // instead of replacing it.
        click("chkClear");
        click("cmdGo");
        QVERIFY(m_box.shown.isEmpty());
    }
    // The text is checked in the pane first and then in the saved file, so a failure tells whether
    // the pane or the saving changed the bytes.
    QCOMPARE(p->wholeText(), after);
    QCOMPARE(saved(), after);
}

// Checks a batch of a million lines, put in by one call, against the joining rule applied line by
// line. The expected text is built without the pane, so the two ways share no code.
void TestResultsPane::millionLinesEqualOneBatch()
{
    // Lines of every length up to 40 bytes, empty ones among them, after a
    // typed line without a break.
    QByteArray batch;
    QList<QByteArray> lines;
    lines.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        lines.append(QByteArray("file") + QByteArray::number(i) + QByteArray(i % 27, 'x'));
        lines.last().truncate(i % 41);
        batch += lines.last() + "\r\n";
    }
    ResultsPane whole;
    testing::setText(whole, "typed");
    testing::putLines(whole, batch);
    // The rule, one line at a time: after a text ending in a line break the
    // line and CR LF, else CR LF and the line.
    QByteArray expected = "typed";
    for (const QByteArray &line : lines) {
        if (expected.isEmpty() || expected.endsWith('\n') || expected.endsWith('\r'))
            expected += line + "\r\n";
        else
            expected += "\r\n" + line;
    }
    QCOMPARE(whole.wholeText(), expected);
}

// Crosses three starting texts, adding or replacing, and four piece sizes with five sets of lines,
// 120 rows in all. The sets differ in where empty lines stand, because an empty line after an open
// text turns it into one ending in a break, and a piece may be split just before or after that
// point.
void TestResultsPane::piecesEqualOneBatch_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("perPiece"); // lines in a piece
    const QByteArray plain = "a\r\nbb\r\nccc\r\nd\r\n";
    for (const QByteArray &before : {QByteArray(), QByteArray("typed"), QByteArray("typed\r\n")}) {
        for (const bool replace : {false, true}) {
            // The sets have three or four lines, so 1 gives each line its own piece, 2 and 3 split
            // inside the set, and 100 leaves everything to the last add() after the loop.
            for (const int per : {1, 2, 3, 100}) {
                // Percent encoding keeps a break in the starting text out of the row's name:
                // "typed\r\n" shows as typed%0D%0A.
                const QByteArray tag = (replace ? "in place of \"" : "after \"") + before.toPercentEncoding() + "\", "
                    + QByteArray::number(per);
                QTest::newRow(tag + " a piece, no empty line") << before << replace << plain << per;
                QTest::newRow(tag + " a piece, the first line empty") << before << replace
                                                                      << QByteArray("\r\na\r\nb\r\n") << per;
                QTest::newRow(tag + " a piece, an empty line third") << before << replace
                                                                     << QByteArray("a\r\nb\r\n\r\nc\r\n") << per;
                QTest::newRow(tag + " a piece, two empty lines") << before << replace
                                                                 << QByteArray("a\r\n\r\n\r\nb\r\n") << per;
                QTest::newRow(tag + " a piece, the last line empty") << before << replace
                                                                     << QByteArray("a\r\nb\r\n\r\n") << per;
            }
        }
    }
}

// Lines given piece by piece, split between any two lines, come out as the
// same lines given at once; an appender left unfinished changes nothing.
void TestResultsPane::piecesEqualOneBatch()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, replace);
    QFETCH(QByteArray, lines);
    QFETCH(int, perPiece);
    // Both panes start with the same bytes; one gets the lines in a single call and serves as the
    // measure for the other.
    ResultsPane whole, pieces;
    testing::setText(whole, before);
    testing::setText(pieces, before);
    testing::putLines(whole, lines, replace);
    // The unfinished round comes first and on the same pane as the finished one. If it left
    // anything behind, the check inside the loop would fail, and the second round would start from
    // a wrong text.
    for (const bool finished : {false, true}) {
        ResultsPane::Appender appender(pieces, replace);
        appender.reserve(lines.size());
        QByteArray piece;
        int inPiece = 0;
        // Walks the lines by their CR LF and keeps the break with its line. In "a\r\nbb\r\n" the
        // first end is 1, giving "a\r\n" and at = 3; the next is 5, giving "bb\r\n" and at = 7,
        // where the search returns -1 and the loop stops.
        for (qsizetype at = 0, end; (end = lines.indexOf("\r\n", at)) >= 0; at = end + 2) {
            piece += lines.sliced(at, end + 2 - at);
            if (++inPiece == perPiece) {
                appender.add(piece);
                appender.add({}); // an empty piece changes nothing
                piece.clear();
                inPiece = 0;
            }
        }
        // Hands over the lines that did not fill a piece: of four lines at three a piece it is the
        // last one. When the lines came out even, the piece is empty and must change nothing.
        appender.add(piece);
        // Without finish() the pane must still hold its starting text, even though all the lines
        // have been added. The appender is then destroyed as the round ends.
        if (!finished) {
            QCOMPARE(pieces.wholeText(), before);
            continue;
        }
        appender.finish();
    }
    QCOMPARE(pieces.wholeText(), whole.wholeText());
    // The caret has to end up behind the last byte, whether the lines were added or took the place
    // of the text.
    QCOMPARE(pieces.SendScintilla(Sci::SCI_GETCURRENTPOS), pieces.SendScintilla(Sci::SCI_GETLENGTH));
}

// Typing "xy" leaves no break, so the two appended lines come out as "\r\na\r\nb" and the typed z
// makes "xy\r\na\r\nbz". Three undos are tried although one step is left: the first removes z, and
// the others must find nothing to take back.
void TestResultsPane::appendCannotBeUndone()
{
    ResultsPane p;
    QTest::keyClicks(&p, QStringLiteral("xy"));
    testing::putLines(p, "a\r\nb\r\n");
    QTest::keyClicks(&p, QStringLiteral("z"));
    // Undo takes back what was typed after the append, never the append or
    // anything before it.
    for (int i = 0; i < 3; ++i)
        p.undo();
    QCOMPARE(p.wholeText(), "xy\r\na\r\nb");
    QCOMPARE(p.SendScintilla(Sci::SCI_GETCURRENTPOS), p.SendScintilla(Sci::SCI_GETLENGTH));
    // The step undone above must still be there to redo, so the undos that found nothing may not
    // have dropped it.
    p.redo();
    QCOMPARE(p.wholeText(), "xy\r\na\r\nbz");
}

void TestResultsPane::appendShowsItsEnd()
{
    ResultsPane *p = pane();
    // Sends the caret to the start, so that reaching the end is the work of the append and not
    // where the caret already was.
    p->SendScintilla(Sci::SCI_GOTOPOS, 0L);
    QByteArray batch;
    for (int i = 0; i < 500; ++i)
        batch += "line " + QByteArray::number(i) + "\r\n";
    testing::putLines(*p, batch);
    // The pane of a new window is empty, so the batch alone is the whole text and its size in
    // bytes is the end position.
    QCOMPARE(p->SendScintilla(Sci::SCI_GETCURRENTPOS), long(batch.size()));
    const long first = p->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long shown = p->SendScintilla(Sci::SCI_LINESONSCREEN);
    // Lines count from 0, so the last one with text is 499, and it is on screen when the first
    // visible line plus the lines shown is at least 500. A first line above 0 proves that the view
    // had to scroll; a window tall enough for the whole text would prove nothing.
    QVERIFY2(first + shown >= 500 && first > 0, qPrintable(QStringLiteral("%1 + %2").arg(first).arg(shown)));
}

// Each way of inserting gets text with LF only, CR only and a mixture, since a pane that turned
// breaks into its own CR LF would alter at least one byte of each. The rows are told apart by the
// string in the first column, which insertKeepsBytes() compares literally.
void TestResultsPane::insertKeepsBytes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("bytes");
    for (const char *how : {"paste()", "Ctrl+V", "Shift+Insert", "menu", "drop", "drop, a move proposed"}) {
        QTest::addRow("%s, LF only", how) << how << QByteArray("p\nq\n");
        QTest::addRow("%s, CR only", how) << how << QByteArray("p\rq\r");
        QTest::addRow("%s, mixed", how) << how << QByteArray("\r\np\rq\n\n");
    }
    // Copied in the pane and pasted back: even bytes that are no text.
    QTest::newRow("own copy, invalid bytes") << "own copy" << QByteArray("bad\xff\xfe\n");
}

void TestResultsPane::insertKeepsBytes()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, bytes);
    ResultsPane *p = pane();
    // Bytes such as FF FE are not valid UTF-8 and would be lost in a QString, so they can reach
    // the clipboard only by the pane's own copy. The other rows hold plain text and go through
    // setText().
    if (how == u"own copy") {
        testing::setText(*p, bytes);
        p->SendScintilla(Sci::SCI_SELECTALL);
        p->copy();
    } else {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(bytes));
    }
    // The brackets replace what was copied from, and position 1 lies between them. A correct
    // insert therefore gives "[" + bytes + "]", and an insert at the wrong place shows at once.
    testing::setText(*p, "[]");
    p->SendScintilla(Sci::SCI_GOTOPOS, 1L);
    p->setFocus();

    if (how == u"paste()" || how == u"own copy") {
        p->paste();
    } else if (how == u"Ctrl+V") {
        QTest::keyClick(p, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"Shift+Insert") {
        QTest::keyClick(p, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == u"menu") {
        // The menu belongs to the caller, hence the unique_ptr. Its Paste is found by object name,
        // which does not depend on the language of the captions.
        std::unique_ptr<QMenu> menu(p->makeContextMenu());
        menu->findChild<QAction *>(QStringLiteral("edit-paste"))->trigger();
    } else if (how.startsWith(u"drop")) {
        // The drop has to land between the brackets, so the point is asked of Scintilla for
        // position 1. It returns the top of the line, and 2 pixels more put the point inside it.
        const QPoint at(int(p->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, 1L)),
                        int(p->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 1L)) + 2);
        QMimeData mime;
        mime.setText(QString::fromUtf8(bytes));
        // Another program's text: proposed as a move, as a text editor
        // proposes it, it must still be taken as a copy, or its source
        // deletes it.
        const bool move = how.contains(u"move");
        const Qt::DropActions offered = move ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction;
        // Qt works out the proposed action from the modifiers: Shift proposes a move if one is
        // offered. The check on the enter event makes sure the row really tests a proposed move.
        const Qt::KeyboardModifiers proposing = move ? Qt::ShiftModifier : Qt::NoModifier;
        QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, proposing);
        QCOMPARE(enter.proposedAction(), move ? Qt::MoveAction : Qt::CopyAction);
        // Drag events of a scroll area arrive at its viewport, so they are sent there, in the
        // order of a real drag: enter, move, drop. At each stage the pane must accept and set the
        // action to copy, as the source acts on the answer it gets back.
        QApplication::sendEvent(p->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDragMoveEvent over(at, offered, &mime, Qt::LeftButton, proposing);
        QApplication::sendEvent(p->viewport(), &over);
        QVERIFY(over.isAccepted());
        QCOMPARE(over.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, offered, &mime, Qt::LeftButton, proposing);
        QApplication::sendEvent(p->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }
    QCOMPARE(p->wholeText(), "[" + bytes + "]");
    // One step of the undo history.
    p->undo();
    QCOMPARE(p->wholeText(), "[]");
}

// There is no column for the expected text, because a QPlainTextEdit given the same keys supplies
// it. The caret is a position in that editor, where a break counts as one: in the three lines, 3
// is the end of "one" and 6 lies before the o of "two".
void TestResultsPane::keysAsInQtEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QKeySequence>("keys");
    const QString line = QStringLiteral("alpha beta gamma");
    const QString lines = QStringLiteral("one\ntwo lines\nthree");
    QTest::newRow("Ctrl+A, Delete") << line << 3 << QKeySequence(QStringLiteral("Ctrl+A, Del"));
    QTest::newRow("Backspace") << line << 5 << QKeySequence(QStringLiteral("Backspace"));
    QTest::newRow("Shift+Backspace") << line << 5 << QKeySequence(QStringLiteral("Shift+Backspace"));
    QTest::newRow("Backspace at the start") << line << 0 << QKeySequence(QStringLiteral("Backspace"));
    QTest::newRow("Delete") << line << 5 << QKeySequence(QStringLiteral("Del"));
    QTest::newRow("Delete at the end") << line << 16 << QKeySequence(QStringLiteral("Del"));
    // The caret stands before the break, which is LF in Qt's editor but CR LF in the pane. One
    // Delete has to remove both bytes there to give "onetwo lines".
    QTest::newRow("Delete joins lines") << lines << 3 << QKeySequence(QStringLiteral("Del"));
    QTest::newRow("Ctrl+Backspace") << line << 10 << QKeySequence(QStringLiteral("Ctrl+Backspace"));
    QTest::newRow("Ctrl+Delete") << line << 6 << QKeySequence(QStringLiteral("Ctrl+Del"));
    QTest::newRow("Ctrl+Z after typing") << line << 5 << QKeySequence(QStringLiteral("X, Y, Ctrl+Z"));
    QTest::newRow("Ctrl+Y") << line << 5 << QKeySequence(QStringLiteral("X, Ctrl+Z, Ctrl+Y"));
    QTest::newRow("Ctrl+Shift+Z") << line << 5 << QKeySequence(QStringLiteral("X, Ctrl+Z, Ctrl+Shift+Z"));
    // Shift+End from 6 selects "beta gamma"; cut and pasted at the start, it gives "beta
    // gammaalpha ". The mark typed afterwards shows that the caret stands behind the pasted part.
    QTest::newRow("Ctrl+X, Ctrl+V") << line << 6 << QKeySequence(QStringLiteral("Shift+End, Ctrl+X, Home, Ctrl+V"));
    QTest::newRow("Ctrl+C, Ctrl+V") << line << 0 << QKeySequence(QStringLiteral("Ctrl+Shift+Right, Ctrl+C, End, Ctrl+V"));
    QTest::newRow("Shift+Delete, Shift+Insert") << line << 0
                                                << QKeySequence(QStringLiteral("Shift+Right, Shift+Del, End, Shift+Ins"));
    QTest::newRow("Ctrl+Insert copies") << line << 0
                                        << QKeySequence(QStringLiteral("Shift+Right, Ctrl+Ins, End, Ctrl+V"));
    QTest::newRow("Home and End") << line << 5 << QKeySequence(QStringLiteral("End, Backspace, Home, Del"));
    // Only a selection changes here, and the mark typed afterwards makes it visible: it replaces
    // "alpha" and leaves "| beta gamma".
    QTest::newRow("Shift+Home") << line << 5 << QKeySequence(QStringLiteral("Shift+Home"));
    QTest::newRow("Ctrl+Right") << line << 0 << QKeySequence(QStringLiteral("Ctrl+Right, Ctrl+Right"));
    QTest::newRow("Ctrl+Left") << line << 16 << QKeySequence(QStringLiteral("Ctrl+Left"));
    QTest::newRow("Right ends a selection") << line << 2 << QKeySequence(QStringLiteral("Shift+Right, Shift+Right, Right"));
    QTest::newRow("Left ends a selection") << line << 4 << QKeySequence(QStringLiteral("Shift+Right, Shift+Right, Left"));
    QTest::newRow("Up and Down") << lines << 6 << QKeySequence(QStringLiteral("Down, Up, Up"));
    QTest::newRow("Shift+Up on the first line") << lines << 2 << QKeySequence(QStringLiteral("Shift+Up"));
    QTest::newRow("Shift+Down on the last line") << lines << 16 << QKeySequence(QStringLiteral("Shift+Down"));
    QTest::newRow("Ctrl+Home, Ctrl+End") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+Home, Del, Ctrl+End, Backspace"));
    QTest::newRow("Ctrl+Shift+End") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+Shift+End"));
    QTest::newRow("Enter splits a line") << line << 5 << QKeySequence(QStringLiteral("Return"));
    QTest::newRow("keypad Enter") << line << 5 << QKeySequence(Qt::KeypadModifier | Qt::Key_Enter);
    QTest::newRow("Insert does not overwrite") << line << 0 << QKeySequence(QStringLiteral("Ins, X"));
    QTest::newRow("Escape") << line << 0 << QKeySequence(QStringLiteral("Esc"));
    // Where Scintilla's own way differed from Qt's editors.
    QTest::newRow("Ctrl+K at a line's end keeps the break") << QStringLiteral("ab\ncd") << 5
                                                           << QKeySequence(QStringLiteral("Up, End, Ctrl+K"));
    QTest::newRow("Ctrl+K before the last character") << QStringLiteral("ab\ncd") << 1
                                                     << QKeySequence(QStringLiteral("Ctrl+K"));
    QTest::newRow("Ctrl+Z takes back the line typed after Enter") << QStringLiteral("one") << 3
                                                                   << QKeySequence(QStringLiteral("Return, T, W, Ctrl+Z"));
    QTest::newRow("Ctrl+Z takes back Enter alone") << QStringLiteral("one") << 3
                                                   << QKeySequence(QStringLiteral("X, Return, Ctrl+Z"));
    QTest::newRow("Ctrl+Z twice after typed lines") << QStringLiteral("one") << 3
                                                    << QKeySequence(QStringLiteral("X, Return, Y, Ctrl+Z"));
    // Lines alike, so that a column is the same place in each.
    const QString alike = QStringLiteral("abcd\nabcd\nabcd");
    QTest::newRow("PageDown on the last page keeps the column") << alike << 2
                                                                << QKeySequence(QStringLiteral("PgDown"));
    QTest::newRow("PageDown on the last page from a line's start") << lines << 0
                                                                   << QKeySequence(QStringLiteral("PgDown"));
    QTest::newRow("Shift+PageDown on the last page") << alike << 2 << QKeySequence(QStringLiteral("Shift+PgDown"));
    // Each line takes five positions with its break, so 12 is column 2 of the third line.
    QTest::newRow("PageDown on the last line") << alike << 12 << QKeySequence(QStringLiteral("PgDown"));
    QTest::newRow("PageUp on the first page keeps the column") << alike << 12
                                                               << QKeySequence(QStringLiteral("PgUp"));
    // Scintilla's own commands, which Qt's editors do not have.
    QTest::newRow("Ctrl+L") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+L"));
    // By default Scintilla deletes the line on this key and duplicates on Ctrl+D. Qt's editor
    // leaves the text alone, so the pane must do so too.
    QTest::newRow("Ctrl+Shift+L") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+Shift+L"));
    QTest::newRow("Ctrl+D") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+D"));
    QTest::newRow("Ctrl+T") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+T"));
    QTest::newRow("Ctrl+U") << line << 0 << QKeySequence(QStringLiteral("Shift+End, Ctrl+Shift+U, Ctrl+U"));
    QTest::newRow("Alt+Shift+Down") << lines << 1 << QKeySequence(QStringLiteral("Alt+Shift+Down, Alt+Shift+Right"));
    QTest::newRow("Ctrl+Shift+Up") << lines << 6 << QKeySequence(QStringLiteral("Ctrl+Shift+Up"));
    QTest::newRow("Ctrl+]") << line << 0 << QKeySequence(QStringLiteral("Ctrl+], Ctrl+/"));
    QTest::newRow("Alt+Backspace") << line << 5 << QKeySequence(QStringLiteral("X, Alt+Backspace"));
}

// Gives the same keys to a QPlainTextEdit and to a pane, then compares the two texts with the
// pane's CR LF reduced to LF. A row thus fails on any difference from Qt, whatever the platform's
// key bindings are.
void TestResultsPane::keysAsInQtEdits()
{
    // Run once more under the X11 keyboard scheme (tst_resultspane_x11keys).
    if (qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == u"tabulo-x11keys")
        QVERIFY2(QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).contains(QKeySequence(QStringLiteral("Ctrl+K"))),
                 "the X11 keyboard scheme is in force");
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QKeySequence, keys);
    QPlainTextEdit qt;
    qt.setPlainText(text);
    QTextCursor cursor = qt.textCursor();
    cursor.setPosition(caret);
    qt.setTextCursor(cursor);
    ResultsPane p;
    // The pane gets CR LF, the break it inserts itself, and so holds one byte more than Qt's
    // editor for each break.
    testing::setText(p, text.toUtf8().replace('\n', "\r\n"));
    // Lines up and down need a laid-out view.
    for (QWidget *w : {static_cast<QWidget *>(&qt), static_cast<QWidget *>(&p)}) {
        w->resize(300, 200);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // Turns Qt's position into the pane's by adding one for each break before the caret: 6 in
    // "one\ntwo lines\nthree" becomes 7. This holds because the rows' texts are ASCII, one byte a
    // character.
    p.SendScintilla(Sci::SCI_GOTOPOS, long(caret + text.left(caret).count(u'\n')));
    // Scintilla remembers a horizontal place to aim for when the caret moves up or down. Setting
    // it to the caret's present place lets Up and PageDown start from the row's column.
    p.SendScintilla(Sci::SCI_CHOOSECARETX); // as a click would
    QGuiApplication::clipboard()->clear();

    // The widgets take turns because they share one clipboard, which is cleared after each.
    // Otherwise a pane whose Ctrl+X did nothing could paste the text Qt's editor had cut, and the
    // row would pass.
    for (QWidget *w : {static_cast<QWidget *>(&qt), static_cast<QWidget *>(&p)}) {
        QTest::keySequence(w, keys);
        // What is typed now shows where the caret is and what is selected.
        QTest::keyClicks(w, QStringLiteral("|"));
        QGuiApplication::clipboard()->clear();
    }
    QCOMPARE(QString::fromUtf8(p.wholeText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
             qt.toPlainText());
}

void TestResultsPane::tabLeavesPane()
{
    m_window->activateWindow();
    // QApplication::focusWidget() is null while no window is active, so the focus checks have to
    // wait for this one.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    testing::setText(*pane(), "x");
    pane()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), pane());
    QTest::keyClick(pane(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("trvPath"));
    pane()->setFocus(Qt::OtherFocusReason);
    // Qt reports Shift+Tab as the key Backtab with Shift held, so this is what a keyboard would
    // send. The focus had to be put back first, as Tab had moved it on.
    QTest::keyClick(pane(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("chkSize"));
    // Neither key may have left a tab character in the text.
    QCOMPARE(pane()->wholeText(), "x");
}

// The rows bring about the states that decide which entries are enabled: empty or not, selected or
// not, something to undo or redo, and text on the clipboard or none.
void TestResultsPane::contextMenu_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("empty pane, empty clipboard") << "" << QKeySequence() << "";
    QTest::newRow("empty pane, text on the clipboard") << "" << QKeySequence() << "x";
    QTest::newRow("text, nothing selected") << "abc" << QKeySequence() << "";
    QTest::newRow("text selected") << "abc" << QKeySequence(QStringLiteral("Shift+Left")) << "x";
    QTest::newRow("after typing: undo") << "abc" << QKeySequence(QStringLiteral("X")) << "";
    QTest::newRow("after undo: redo") << "abc" << QKeySequence(QStringLiteral("X, Ctrl+Z")) << "";
}

void TestResultsPane::contextMenu()
{
    QFETCH(QString, text);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, clipboard);
    QPlainTextEdit qt;
    qt.setPlainText(text);
    // Both carets go to the end, so that Shift+Left selects the last letter in each; at the start
    // it would select nothing.
    qt.moveCursor(QTextCursor::End);
    ResultsPane p;
    testing::setText(p, text.toUtf8());
    p.SendScintilla(Sci::SCI_DOCUMENTEND);
    if (!keys.isEmpty()) {
        QTest::keySequence(&qt, keys);
        QTest::keySequence(&p, keys);
    }
    // The clipboard is set after the keys and before either menu is made, so that both menus see
    // the same state when Paste is enabled or not.
    if (clipboard.isEmpty())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(clipboard);

    std::unique_ptr<QMenu> ours(p.makeContextMenu());
    std::unique_ptr<QMenu> theirs(qt.createStandardContextMenu());
    // The expected order of entries, an empty string standing for a separator. The captions come
    // from the program's own texts, so they are not compared with those of Qt's menu.
    const QStringList captions{texts::undoAction(), texts::redoAction(), "", texts::cutAction(), texts::copyAction(),
                               texts::pasteAction(), texts::deleteAction(), "", texts::selectAllAction()};
    const QList<QAction *> actions = ours->actions();
    QCOMPARE(actions.size(), captions.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction *a = actions[i];
        QCOMPARE(a->isSeparator(), captions[i].isEmpty());
        if (a->isSeparator())
            continue;
        // An action's text holds the caption, a tab and the shortcut. Section 0 is the caption;
        // the sections from 1 on are the shortcut, or empty if there is no tab.
        QCOMPARE(a->text().section(u'\t', 0, 0), captions[i]);
        // The pane's actions must carry the object names that Qt gives its standard ones, since
        // the entries are paired by name and not by place.
        auto *same = theirs->findChild<QAction *>(a->objectName());
        QVERIFY2(same, qPrintable(a->objectName()));
        QCOMPARE(a->text().section(u'\t', 1), same->text().section(u'\t', 1)); // the shortcut shown
        QCOMPARE(a->isEnabled(), same->isEnabled());
    }
}

void TestResultsPane::lookFollowsWindow()
{
    ResultsPane *p = pane();
    // Scintilla writes the font name into the caller's buffer, so the buffer must be large enough.
    // It is filled with zeros, and reading constData() stops at the first of them.
    const auto styleFont = [p](int style) {
        QByteArray family(256, '\0');
        p->SendScintilla(Sci::SCI_STYLEGETFONT, style, family.data());
        return QString::fromUtf8(family.constData());
    };
    QCOMPARE(styleFont(0), dialogFont().family());
    // Scintilla holds the size in hundredths of a point, so 10.5 points are 1050, and the cast
    // cuts off what is left. QFontInfo gives the size in points even for a font set in pixels.
    QCOMPARE(p->SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL, 0),
             long(QFontInfo(dialogFont()).pointSizeF() * double(Sci::SC_FONT_SIZE_MULTIPLIER)));

    // Scintilla packs a colour with red in the lowest byte: QColor(1, 2, 3) is 0x030201, and the
    // shifts by 0, 8 and 16 give back 1, 2 and 3.
    const auto colour = [p](int message, int style) {
        const long c = p->SendScintilla(message, style);
        return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
    };
    QPalette palette = p->palette();
    palette.setColor(QPalette::Text, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(250, 251, 252));
    // Setting a colour without a group sets it in all groups, so the disabled colours must come
    // after the two above or they would be overwritten. Four different colours make any mix-up of
    // role or group visible.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(90, 91, 92));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(200, 201, 202));
    p->setPalette(palette);
    QCOMPARE(colour(Sci::SCI_STYLEGETFORE, 0), QColor(1, 2, 3));
    QCOMPARE(colour(Sci::SCI_STYLEGETBACK, 0), QColor(250, 251, 252));
    // The default style also paints the area below the last line, so it has to follow the palette
    // as well.
    QCOMPARE(colour(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT), QColor(250, 251, 252));
    // A change of the enabled state alone, with no new palette, must switch the colours, and
    // enabling again must bring the first ones back.
    p->setEnabled(false);
    QCOMPARE(colour(Sci::SCI_STYLEGETFORE, 0), QColor(90, 91, 92));
    QCOMPARE(colour(Sci::SCI_STYLEGETBACK, 0), QColor(200, 201, 202));
    p->setEnabled(true);
    QCOMPARE(colour(Sci::SCI_STYLEGETFORE, 0), QColor(1, 2, 3));

    // Both scroll bars, always; a long line widens the horizontal range.
    QVERIFY(p->horizontalScrollBar()->isVisible());
    QVERIFY(p->verticalScrollBar()->isVisible());
    testing::putLines(*p, QByteArray(2000, 'w') + "\r\n");
    // Polls until the range has grown, as it need not be up to date when putLines() returns.
    QTRY_VERIFY(p->horizontalScrollBar()->maximum() > 0);
    QVERIFY(p->horizontalScrollBar()->isVisible());
    QCOMPARE(p->frameShape(), QFrame::StyledPanel);
    QCOMPARE(p->frameShadow(), QFrame::Sunken);
}

void TestResultsPane::screenReaderReadsText()
{
    // As a screen reader does: it asks for the pane, then reads what a run
    // put there.
    ResultsPane *p = pane();
    // The interface is asked for before the lines are put in, so it has to give the text as it is
    // now and not as it was then.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p);
    QVERIFY(iface);
    testing::putLines(*p, "a.txt\r\nФайл  (3)\r\n");
    p->repaint();
    QApplication::processEvents();
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    const QString expected = QStringLiteral("a.txt\r\nФайл  (3)\r\n");
    // The count is in characters, not in the pane's bytes: the text has 18 characters but 22
    // bytes, because each of the four Cyrillic letters takes two. The same holds for the cursor
    // position below.
    QCOMPARE(text->characterCount(), expected.size());
    QCOMPARE(text->text(0, text->characterCount()), expected);
    QCOMPARE(text->cursorPosition(), expected.size());
    // A screen reader needs both to present the pane as a field that can be edited: an interface
    // for editing, and a state that is not read-only.
    QVERIFY(iface->editableTextInterface());
    QVERIFY(!iface->state().readOnly);
}

// Makes the QApplication that the widgets and the clipboard need, then runs the tests. The moc
// output is included after it because a class with Q_OBJECT is declared in this source and not in
// a header.
QTEST_MAIN(TestResultsPane)
#include "tst_resultspane.moc"
