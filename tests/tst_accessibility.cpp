// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savedialog.h"
#include "accessibility/accessibility.h"
#include "accessibility/lineedittext.h"
#include "accessibility/scintillatext.h"
#include "accessibility/textsegments.h"
#include "app/resultspane.h"
#include "panetext.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace tabulo;
using accessibility::Segment;
using Sci = QsciScintillaBase;

// Qt Test keeps the values of its data columns in QVariant, and for these types addColumn() and
// QFETCH need the declarations.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)
Q_DECLARE_METATYPE(accessibility::Direction)
Q_DECLARE_METATYPE(std::function<void(QsciScintillaBase &)>)

namespace {

// A screen reader listening, as the bridge tells it: QAccessible::setActive
// alone tells the observers but leaves isActive() false.
void setReaderListening(bool on)
{
    // A platform plugin may offer no accessibility object; the call then does nothing, and a test
    // that needs a listening reader has to check isActive() itself.
    if (QPlatformAccessibility *a = QGuiApplicationPrivate::platformIntegration()->accessibility())
        a->setActive(on);
}

// Gives null both for an object without an interface and for an interface that offers no text.
// What it returns belongs to Qt's cache, so the callers do not delete it.
QAccessibleTextInterface *textOf(QObject *o)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->textInterface() : nullptr;
}

// Every query a screen reader makes, at every offset from before the start
// to past the end: each must answer, and what it answers must hold together.
void checkEveryOffset(QAccessibleTextInterface *text)
{
    // Offsets count UTF-16 units, as QString does, so the count must equal the size of the whole
    // text. A failed check in here leaves this helper alone; the test is still recorded as failed.
    const int n = text->characterCount();
    const QString all = text->text(0, n);
    QCOMPARE(all.size(), n);
    const QAccessible::TextBoundaryType types[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                   QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                                   QAccessible::ParagraphBoundary, QAccessible::NoBoundary};
    // For a text of three characters this runs from -1 to 5. Offset n is the caret's place after
    // the last character, and a reader may ask there as well.
    for (int offset = -1; offset <= n + 2; ++offset) {
        for (const QAccessible::TextBoundaryType type : types) {
            int start = -2;
            int end = -2;
            // The three answers are not compared with anything. What counts is that each call
            // returns, without hanging or reading outside the text.
            const QString pieces[] = {text->textBeforeOffset(offset, type, &start, &end),
                                      text->textAtOffset(offset, type, &start, &end),
                                      text->textAfterOffset(offset, type, &start, &end)};
            Q_UNUSED(pieces);
            int s = 0;
            int e = 0;
            const QString at = text->textAtOffset(offset, type, &s, &e);
            // A negative start means there is no such piece. Otherwise the range must lie inside
            // the text and hold exactly the characters that were returned.
            if (s >= 0) {
                QVERIFY2(s <= e && e <= n, qPrintable(QStringLiteral("%1..%2 at %3").arg(s).arg(e).arg(offset)));
                QCOMPARE(at, all.mid(s, e - s));
            }
        }
        int s = -2;
        int e = -2;
        text->attributes(offset, &s, &e);
        // The run must contain the offset asked for, since a reader steps from the end of one run
        // to the next and would stand still on an empty one. Outside the text the call just has to
        // return.
        if (offset >= 0 && offset < n)
            QVERIFY2(s <= offset && offset < e, qPrintable(QStringLiteral("run %1..%2 at %3").arg(s).arg(e).arg(offset)));
        (void)text->characterRect(offset);
        // One unit inside the text, and nothing outside it: at -1 the call asks for the range from
        // -1 to 0 and must get an empty string.
        QCOMPARE(text->text(offset, offset + 1), offset >= 0 && offset < n ? all.mid(offset, 1) : QString());
    }
}

} // namespace

// segments() tests the search for boundaries on plain strings. The line edit and pane tests then
// put the same queries to real widgets through Qt's interfaces, and those with a listening reader
// also follow the events sent. The remaining tests cover dialogs, lists, windows, buttons and
// links, all with what initTestCase() installs once for the run.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void segments_data();
    void segments();
    void lineEditAnswersEveryOffset_data();
    void lineEditAnswersEveryOffset();
    void lineEditRectangles();
    void dialogFieldsAreOurs();
    void dialogCombosHaveLabels();
    void paneAnswersEveryOffset_data();
    void paneAnswersEveryOffset();
    void paneLines();
    void paneRectangles();
    void paneCaretAndSelection();
    void paneEdits();
    void paneWholeTextFollowsEdits_data();
    void paneWholeTextFollowsEdits();
    void paneChangesToldInPieces_data();
    void paneChangesToldInPieces();
    void paneKeysHandedBack_data();
    void paneKeysHandedBack();
    void listRows();
    void windowIsFrame();
    void buttonKeys();
    void linkOpens();
};

void TestAccessibility::initTestCase()
{
    // Has to come before a widget is first asked for its interface: Qt keeps the interface it made
    // for an object, and the casts in the tests expect the program's own classes.
    accessibility::install();
}

// Expected ranges are half open, and -1 for both ends means that there is no such piece.
void TestAccessibility::segments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    QTest::addColumn<accessibility::Direction>("direction");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    using D = accessibility::Direction;
    // In this path of 18 characters the separators stand at 0, 5 and 10, so "home" is 1 to 5,
    // "user" 6 to 10 and "Desktop" 11 to 18. A separator counts as a piece of its own, which is
    // why the word at 0 is 0 to 1.
    const auto word = QAccessible::WordBoundary;
    const auto chr = QAccessible::CharBoundary;
    const QString path = QStringLiteral("/home/user/Desktop");
    // Where Qt's own search never ends: the start of a text that starts
    // with no word, and the end.
    QTest::newRow("path: word at 0") << path << word << D::At << 0 << 0 << 1;
    QTest::newRow("path: word at 1") << path << word << D::At << 1 << 1 << 5;
    QTest::newRow("path: word in the middle") << path << word << D::At << 3 << 1 << 5;
    QTest::newRow("path: word at the last separator") << path << word << D::At << 10 << 10 << 11;
    QTest::newRow("path: word at the end") << path << word << D::At << 18 << 11 << 18;
    QTest::newRow("path: word at -1 (the end)") << path << word << D::At << -1 << 11 << 18;
    // The piece at the end is "Desktop", 11 to 18, so the one before it is the separator at 10,
    // not the word "user".
    QTest::newRow("path: word before the end") << path << word << D::Before << 18 << 10 << 11;
    QTest::newRow("path: word before 0") << path << word << D::Before << 0 << -1 << -1;
    QTest::newRow("path: word after 0") << path << word << D::After << 0 << 1 << 5;
    QTest::newRow("path: word after the end") << path << word << D::After << 18 << -1 << -1;
    QTest::newRow("path: past the end") << path << word << D::At << 19 << -1 << -1;
    QTest::newRow("mask: word at 0") << QStringLiteral("*.*") << word << D::At << 0 << 0 << 1;
    QTest::newRow("mask: word at the end") << QStringLiteral("*.*") << word << D::At << 3 << 2 << 3;
    // Offset 1 lies in "avi", 0 to 3, and the next piece is the semicolon, 3 to 4.
    QTest::newRow("cut: words") << QStringLiteral("avi;mp3") << word << D::After << 1 << 3 << 4;
    // An empty text still has a piece, 0 to 0; "none" would be -1 to -1.
    QTest::newRow("empty: word") << QString() << word << D::At << 0 << 0 << 0;
    QTest::newRow("empty: char") << QString() << chr << D::At << 0 << 0 << 0;
    QTest::newRow("char at the end is empty") << QStringLiteral("ab") << chr << D::At << 2 << 2 << 2;
    QTest::newRow("char before the end") << QStringLiteral("ab") << chr << D::Before << 2 << 1 << 2;
    // The pair takes the units 1 and 2, so offset 2 falls in its middle and the answer has to
    // widen to 1 to 3 instead of cutting the character in half.
    QTest::newRow("surrogate pair is one char") << QStringLiteral("a\U0001F600b") << chr << D::At << 2 << 1 << 3;
    QTest::newRow("line: whole text") << path << QAccessible::LineBoundary << D::At << 18 << 0 << 18;
    QTest::newRow("line: none after") << path << QAccessible::LineBoundary << D::After << 0 << -1 << -1;
    // The first sentence with its space takes 0 to 6, so the end of the text at 10 belongs to the
    // second, 6 to 10.
    QTest::newRow("sentence at the end") << QStringLiteral("Один. Два.") << QAccessible::SentenceBoundary
                                         << D::At << 10 << 6 << 10;
}

void TestAccessibility::segments()
{
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, type);
    QFETCH(accessibility::Direction, direction);
    QFETCH(int, offset);
    // Starts at -2, a value no row expects, so a call that forgets to set its outputs is not
    // mistaken for one that answers -1.
    int start = -2;
    int end = -2;
    const QString piece = accessibility::textAround(text, offset, type, direction, &start, &end);
    QTEST(start, "start");
    QTEST(end, "end");
    // The returned text must agree with the range, and be empty where there is none.
    QCOMPARE(piece, start < 0 ? QString() : text.mid(start, end - start));
}

void TestAccessibility::lineEditAnswersEveryOffset_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("absolute path") << QStringLiteral("/home/user/Desktop");
    QTest::newRow("mask") << QStringLiteral("*.*");
    QTest::newRow("cut list") << QStringLiteral("avi;mp3");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ");
    QTest::newRow("Cyrillic and a pair") << QStringLiteral("/Рабочий стол/\U0001F600.txt");
}

void TestAccessibility::lineEditAnswersEveryOffset()
{
    QFETCH(QString, text);
    QLineEdit edit(text);
    QAccessibleTextInterface *iface = textOf(&edit);
    QVERIFY(iface);
    // Proves that the installed factory made the interface; with Qt's own the rest of the test
    // would be checking the wrong class.
    QVERIFY(dynamic_cast<accessibility::LineEditText *>(iface));
    checkEveryOffset(iface);
    // One attribute run over the whole text: Orca reads up to its end.
    int start = -1;
    int end = -1;
    // Asks at the last character, or at 0 for an empty text, where the size less one would be -1.
    // The run must then be 0 to 0.
    iface->attributes(qMax(0, int(text.size()) - 1), &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, text.size());
}

void TestAccessibility::lineEditRectangles()
{
    QLineEdit edit(QStringLiteral("/home/user"));
    edit.resize(300, edit.sizeHint().height());
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QAccessibleTextInterface *text = textOf(&edit);
    // characterRect() answers in screen coordinates, so the widget's area is mapped to the screen
    // before the two are compared.
    const QRect area(edit.mapToGlobal(QPoint(0, 0)), edit.size());
    int lastRight = area.left();
    for (int i = 0; i < text->characterCount(); ++i) {
        const QRect r = text->characterRect(i);
        QVERIFY2(r.width() > 0 && area.contains(r), qPrintable(QStringLiteral("character %1: %2,%3 %4x%5 in %6,%7 %8x%9").arg(i).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        // right() is the last column inside a rectangle, so neighbours may share one column: after
        // a rectangle at 10 that is 8 wide, the next may start at 17.
        QVERIFY(r.left() >= lastRight);
        lastRight = r.right();
        // Place and offset must be inverses: the centre of a character's rectangle leads back to
        // that character.
        QCOMPARE(text->offsetAtPoint(r.center()), i);
    }
    // The offset after the last character is where the caret can stand, so it has a place but no
    // width; one further there is no rectangle at all.
    QCOMPARE(text->characterRect(text->characterCount()).width(), 0);
    QVERIFY(text->characterRect(text->characterCount() + 1).isNull());
}

void TestAccessibility::dialogFieldsAreOurs()
{
    // Qt's own dialogs build their fields from QLineEdit: the same factory
    // gives them the interface that never hangs.
    QFileDialog dialog;
    // A native dialog would have no QLineEdit children to look at.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QList<QLineEdit *> edits = dialog.findChildren<QLineEdit *>();
    QVERIFY(!edits.isEmpty());
    for (QLineEdit *edit : edits) {
        edit->setText(QStringLiteral("/tmp/"));
        QVERIFY(dynamic_cast<accessibility::LineEditText *>(textOf(edit)));
        int start = 0;
        int end = 0;
        // The text is five characters long and ends in a separator, so this asks at the very end,
        // where the piece is the last separator and has to end at 5.
        textOf(edit)->textAtOffset(5, QAccessible::WordBoundary, &start, &end);
        QCOMPARE(end, 5);
    }
}

void TestAccessibility::dialogCombosHaveLabels()
{
    // A reader says a combo box's label from its labelled-by relation (its
    // name is its current text); the save dialog's are labelled, and its
    // stack of views is no «layered pane» of its own.
    const auto dialog = platform::makeSaveDialog(nullptr, platform::saveDialogSettings(QString()));
    const QList<QComboBox *> combos = dialog->findChildren<QComboBox *>();
    QVERIFY(!combos.isEmpty());
    for (QComboBox *combo : combos) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
        // Each relation is a pair whose first part is the labelling object's interface, so its
        // name is what the reader says for the combo box.
        const auto labels = iface->relations(QAccessible::Label);
        QVERIFY2(!labels.isEmpty(), qPrintable(combo->objectName()));
        QVERIFY(!labels.first().first->text(QAccessible::Name).isEmpty());
    }
    for (QStackedWidget *stack : dialog->findChildren<QStackedWidget *>())
        QVERIFY(QAccessible::queryAccessibleInterface(stack)->role() != QAccessible::LayeredPane);
}

namespace {

// The text goes in as raw bytes, so rows can also hold bytes that are no valid UTF-8. The pane is
// not shown; tests that need positions on the screen show it themselves.
std::unique_ptr<ResultsPane> paneWith(QByteArrayView bytes)
{
    auto pane = std::make_unique<ResultsPane>();
    pane->resize(400, 200);
    testing::setText(*pane, bytes);
    return pane;
}

} // namespace

void TestAccessibility::paneAnswersEveryOffset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("listing") << QByteArray("a.txt\r\nb.txt\r\n") << QStringLiteral("a.txt\r\nb.txt\r\n");
    QTest::newRow("no last line break") << QByteArray("a.txt\r\nb") << QStringLiteral("a.txt\r\nb");
    QTest::newRow("Cyrillic") << QByteArray("Файл  (3)\r\nещё\n") << QStringLiteral("Файл  (3)\r\nещё\n");
    // Four bytes in the document but two units in the QString, so offsets and byte positions drift
    // apart right from the first character.
    QTest::newRow("beyond the BMP") << QByteArray("\xF0\x9F\x98\x80.txt\r\nx") << QStringLiteral("\U0001F600.txt\r\nx");
    // Each byte that cannot be decoded becomes one replacement character of its own, the two bytes
    // of the unfinished sequence at the end included. Every offset thus still has a byte to stand
    // for.
    QTest::newRow("invalid bytes") << QByteArray("a\xFF\xFE.\xC3\r\n\xE2\x82")
                                   << QStringLiteral("a\uFFFD\uFFFD.\uFFFD\r\n\uFFFD\uFFFD");
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringLiteral("a\rb\r");
}

void TestAccessibility::paneAnswersEveryOffset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const auto pane = paneWith(bytes);
    QAccessibleTextInterface *text = textOf(pane.get());
    QVERIFY(dynamic_cast<accessibility::ScintillaText *>(text));
    QCOMPARE(text->characterCount(), expected.size());
    // An end of -1 stands for the end of the text.
    QCOMPARE(text->text(0, -1), expected);
    // Past the end: QScintilla's own interface writes before its buffer.
    QCOMPARE(text->text(expected.size(), expected.size() + 1), QString());
    checkEveryOffset(text);
}

void TestAccessibility::paneLines()
{
    // In UTF-16 units the lines start at 0, 5 and 10, and the text is 15 long. In bytes the last
    // line starts at 13, since each Cyrillic letter takes two, so byte positions passed off as
    // offsets would fail here.
    const auto pane = paneWith("one\r\nдва\r\nthree");
    QAccessibleTextInterface *text = textOf(pane.get());
    int s = 0;
    int e = 0;
    // A line includes its line break, so consecutive lines join up to the whole text without a
    // gap.
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &s, &e), QStringLiteral("one\r\n"));
    QCOMPARE(text->textAtOffset(6, QAccessible::LineBoundary, &s, &e), QStringLiteral("два\r\n"));
    QCOMPARE(s, 5);
    QCOMPARE(text->textAfterOffset(6, QAccessible::LineBoundary, &s, &e), QStringLiteral("three"));
    // Offset -1 stands for the end of the text, hence the last line.
    QCOMPARE(text->textAtOffset(-1, QAccessible::LineBoundary, &s, &e), QStringLiteral("three"));
    QCOMPARE(text->textBeforeOffset(0, QAccessible::LineBoundary, &s, &e), QString());
    QCOMPARE(s, -1);
    QCOMPARE(text->textAtOffset(14, QAccessible::WordBoundary, &s, &e), QStringLiteral("three"));
    // After a last line break stands an empty line.
    testing::setText(*pane, "one\r\n");
    // The text is 5 long, so offset 5 is behind the last line break. The answer is an empty line
    // from 5 to 5, not "none", which would be -1.
    QCOMPARE(text->textAtOffset(5, QAccessible::LineBoundary, &s, &e), QString());
    QCOMPARE(s, 5);
    QCOMPARE(e, 5);
}

void TestAccessibility::paneRectangles()
{
    const auto pane = paneWith("abc\r\nwxyz\r\n");
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    QAccessibleTextInterface *text = textOf(pane.get());
    const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
    // Each character at its own place, the second line below the first:
    // QScintilla's put every one where the first is.
    const QRect a = text->characterRect(0);
    const QRect b = text->characterRect(1);
    // "abc" and its two-character line break take 0 to 4, so offset 5 is the first letter of the
    // second line.
    const QRect w = text->characterRect(5);
    const QRect x = text->characterRect(6);
    for (const QRect &r : {a, b, w, x})
        QVERIFY(view.contains(r) && r.width() > 0 && r.height() > 0);
    QVERIFY(b.left() >= a.right());
    QCOMPARE(b.top(), a.top());
    QVERIFY(w.top() > a.bottom());
    QCOMPARE(w.left(), a.left());
    QVERIFY(x.left() >= w.right());
    // A point anywhere in a character's rectangle is that character, the
    // line breaks' included (a mouse review reads what is under the pointer).
    const int n = text->characterCount();
    for (int i = 0; i < n; ++i) {
        const QRect r = text->characterRect(i);
        // The corners matter as much as the centre: QRect's right and bottom are still inside, so
        // a rectangle one pixel too large would give the neighbour's offset here.
        for (const QPoint &p : {r.center(), r.topLeft(), r.bottomRight(), QPoint(r.right(), r.center().y())})
            QVERIFY2(text->offsetAtPoint(p) == i, qPrintable(QStringLiteral("offset %1 at (%2, %3) in %4,%5 %6x%7: %8")
                                                                  .arg(i).arg(p.x()).arg(p.y()).arg(r.x()).arg(r.y())
                                                                  .arg(r.width()).arg(r.height())
                                                                  .arg(text->offsetAtPoint(p))));
    }
    // The end is the caret's place, without width; past it nothing.
    QCOMPARE(text->characterRect(n).width(), 0);
    QVERIFY(text->characterRect(n + 1).isNull());
    // Outside the viewport no character is under the point, and the answer is -1 rather than the
    // nearest one.
    QCOMPARE(text->offsetAtPoint(view.bottomRight() + QPoint(10, 10)), -1);
}

void TestAccessibility::paneCaretAndSelection()
{
    const auto pane = paneWith("ab\r\n\xD0\xB6\xD0\xB6\r\n");
    QAccessibleTextInterface *text = textOf(pane.get());
    text->setCursorPosition(5);
    // Offset 5 is after "ab", the line break and one letter: four single bytes and one of two, so
    // byte 6.
    QCOMPARE(pane->SendScintilla(Sci::SCI_GETCURRENTPOS), 6L); // after one two-byte letter
    QCOMPARE(text->cursorPosition(), 5);
    QCOMPARE(text->selectionCount(), 0);
    // From before "b" to after the second letter, that is offsets 1 to 6 but bytes 1 to 8. Reading
    // the selection back must give the offsets again.
    text->setSelection(0, 1, 6);
    QCOMPARE(text->selectionCount(), 1);
    int s = 0;
    int e = 0;
    text->selection(0, &s, &e);
    QCOMPARE(s, 1);
    QCOMPARE(e, 6);
    QCOMPARE(text->text(s, e), QStringLiteral("b\r\nжж"));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
}

void TestAccessibility::paneEdits()
{
    const auto pane = paneWith("ab\r\n");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(pane.get());
    iface->editableTextInterface()->insertText(2, QStringLiteral("ж\U0001F600"));
    QCOMPARE(pane->wholeText(), QByteArray("ab\xD0\xB6\xF0\x9F\x98\x80\r\n"));
    // After the insertion the two-byte letter is at offset 2 and the pair at 3 and 4, so this
    // range is one character of four bytes.
    iface->editableTextInterface()->deleteText(3, 5);
    QCOMPARE(pane->wholeText(), QByteArray("ab\xD0\xB6\r\n"));
    pane->setReadOnly(true);
    QVERIFY(iface->state().readOnly);
    // The pane is read-only now, so the call must leave the text as it was, even though it comes
    // through the accessibility interface and not from the keyboard.
    iface->editableTextInterface()->deleteText(0, 1);
    QCOMPARE(pane->wholeText(), QByteArray("ab\xD0\xB6\r\n"));
}

void TestAccessibility::paneWholeTextFollowsEdits_data()
{
    QTest::addColumn<std::function<void(Sci &)>>("edit");
    // Positions here are in bytes, and a negative one means the end. The length is asked for when
    // the edit runs, because the pane does not exist yet while the rows are made. The bytes are
    // captured by value so that they outlive this call.
    const auto insert = [](long at, QByteArray bytes) {
        return std::function<void(Sci &)>([at, bytes](Sci &e) {
            const long where = at < 0 ? e.SendScintilla(Sci::SCI_GETLENGTH) : at;
            e.SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(where), bytes.constData());
        });
    };
    QTest::newRow("typed at the end") << insert(-1, "x");
    QTest::newRow("at the start") << insert(0, "x");
    // Byte 6 is the place between the two letters: "ab" and the line break take four bytes, the
    // first letter two.
    QTest::newRow("beyond the BMP, between two letters")
        << insert(6, "\xF0\x9F\x98\x80");
    QTest::newRow("deleted across a line break") << std::function<void(Sci &)>([](Sci &e) {
        // The arguments are a start and a length. Five bytes from 1 are "b", the line break and
        // one two-byte letter, which leaves "a", the other letter and the last line break.
        e.SendScintilla(Sci::SCI_DELETERANGE, 1UL, 5L);
    });
    QTest::newRow("typed, then undone") << std::function<void(Sci &)>([](Sci &e) {
        e.SendScintilla(Sci::SCI_INSERTTEXT, uintptr_t(2), "\xD0\xB6\xD0\xB6");
        e.SendScintilla(Sci::SCI_UNDO);
    });
    QTest::newRow("all replaced") << std::function<void(Sci &)>([](Sci &e) {
        e.SendScintilla(Sci::SCI_SETTEXT, uintptr_t(0), "new\r\n");
    });
    QTest::newRow("all cleared") << std::function<void(Sci &)>([](Sci &e) { e.SendScintilla(Sci::SCI_CLEARALL); });
}

void TestAccessibility::paneWholeTextFollowsEdits()
{
    // Orca asks for the whole text on every key typed: it is kept, and it
    // must follow every change as the document does.
    QFETCH(std::function<void(Sci &)>, edit);
    setReaderListening(true);
    // Runs when the function is left, by a failed check too; otherwise the tests after this one
    // would run with a reader listening.
    const auto inactive = qScopeGuard([] { setReaderListening(false); });
    const auto pane = paneWith("ab\r\n\xD0\xB6\xD0\xB6\r\n");
    QAccessibleTextInterface *text = textOf(pane.get());
    // More than a check: asking for the whole text before the edit is what makes the pane's
    // interface keep it, so the edit has to update the kept text.
    QCOMPARE(text->text(0, -1), QStringLiteral("ab\r\nжж\r\n"));
    edit(*pane);
    QCoreApplication::processEvents();
    // The expected value is taken from the document after the edit, so the rows need to state no
    // result of their own.
    QCOMPARE(text->text(0, -1), QString::fromUtf8(pane->wholeText()));
    QCOMPARE(text->text(0, text->characterCount()), QString::fromUtf8(pane->wholeText()));
}

namespace {

// The pane's text as a reader rebuilds it from the events, and the largest
// piece one event carried, in bytes.
struct ToldText
{
    // Events from other objects are passed on but not recorded.
    QObject *pane = nullptr;
    QString text;
    // In bytes of UTF-8, the unit of the limit it is compared with, while the text's positions are
    // UTF-16 units.
    qsizetype largest = 0;
};
// The update handler is a plain function without a context argument, so the record is reached
// through this pointer. Null means that nothing is being recorded.
ToldText *told = nullptr;
QAccessible::UpdateHandler previousHandler = nullptr;

// Applies each event to the copy in the order of arrival. A piece told out of order or at a wrong
// position fails a check here or leaves a copy that differs from the document.
void tellToldText(QAccessibleEvent *event)
{
    if (told && event->object() == told->pane) {
        if (event->type() == QAccessible::TextInserted) {
            const auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
            // The position must lie in the text as rebuilt so far; a later piece may not be told
            // before the one it follows.
            QVERIFY(e->changePosition() >= 0 && e->changePosition() <= told->text.size());
            told->text.insert(e->changePosition(), e->textInserted());
            told->largest = std::max(told->largest, e->textInserted().toUtf8().size());
        } else if (event->type() == QAccessible::TextRemoved) {
            const auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
            // Checked before the removal: the text told as removed has to be exactly what a reader
            // has at that place.
            QCOMPARE(told->text.mid(e->changePosition(), e->textRemoved().size()), e->textRemoved());
            told->text.remove(e->changePosition(), e->textRemoved().size());
            told->largest = std::max(told->largest, e->textRemoved().toUtf8().size());
        }
    }
    // Passes the event on, so whatever handler was installed before still sees it.
    if (previousHandler)
        previousHandler(event);
}

} // namespace

void TestAccessibility::paneChangesToldInPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("wholeKept"); // Orca asked for the whole text before
    constexpr qsizetype most = accessibility::ScintillaNotifier::largestToldChange;
    // Sizes on both sides of the limit, and characters that a cut at exactly that many bytes would
    // split: most - 1 letters followed by a two-byte one reach from byte most - 1 to most + 1. The
    // row of three-byte letters is just over the limit in bytes, yet only about a third of it in
    // UTF-16 units, so it tells the two ways of counting apart.
    const QList<std::pair<const char *, QByteArray>> texts = {
        {"a few lines", QByteArray("a.txt\r\nb.txt\r\n")},
        {"the largest told at once", QByteArray(most, 'a')},
        {"a byte more", QByteArray(most + 1, 'a')},
        {"a letter of two bytes across the cut", QByteArray(most - 1, 'a') + "\xD0\xB6" "b"},
        {"a character beyond the BMP across the cut", QByteArray(most - 2, 'a') + "\xF0\x9F\x98\x80" "b"},
        {"two pieces and a byte", QByteArray(2 * most + 1, 'a')},
        {"three-byte letters across a third of the pieces", QByteArray("\xE2\x82\xAC").repeated(most / 3 + 1)},
        {"beyond the BMP across a third of the pieces", QByteArray("\xF0\x9F\x98\x80").repeated(most / 6 + 1)},
    };
    // Each text is tried twice, without and with the whole text asked for before the pane is
    // cleared.
    for (const auto &[name, bytes] : texts) {
        QTest::addRow("%s", name) << bytes << false;
        QTest::addRow("%s, the whole text kept", name) << bytes << true;
    }
}

void TestAccessibility::paneChangesToldInPieces()
{
    // Filled and cleared, whatever its size, the pane tells the reader text
    // it can place, in pieces no larger than one message should carry.
    QFETCH(QByteArray, bytes);
    setReaderListening(true);
    QVERIFY(QAccessible::isActive());
    ResultsPane pane;
    // Starts out empty like the pane, so applying the events from here on must give the pane's
    // text.
    ToldText seen{&pane, {}, 0};
    told = &seen;
    previousHandler = QAccessible::installUpdateHandler(tellToldText);
    // Declared after the pane and the record, so it runs before they are destroyed. The old
    // handler is back and the pointer null by then, and events from the pane's destruction no
    // longer reach the record.
    const auto restore = qScopeGuard([] {
        QAccessible::installUpdateHandler(previousHandler);
        told = nullptr;
        setReaderListening(false);
    });
    QFETCH(bool, wholeKept);
    QAccessibleTextInterface *text = textOf(&pane);
    // Fetches the interface and reads it while the pane is still empty, before the change that is
    // to be told.
    QCOMPARE(text->characterCount(), 0);
    testing::setText(pane, bytes);
    QCoreApplication::processEvents();
    QCOMPARE(seen.text, QString::fromUtf8(bytes));
    // Makes the interface keep the whole text, so the clearing below is told with a kept copy at
    // hand; in the other rows it has to manage without one.
    if (wholeKept)
        QCOMPARE(text->text(0, -1), seen.text);
    QVERIFY(seen.largest <= accessibility::ScintillaNotifier::largestToldChange);
    pane.SendScintilla(Sci::SCI_CLEARALL);
    QCoreApplication::processEvents();
    // The handler has compared each removed piece with the copy, so an empty copy means that the
    // pieces covered all the text, none of it twice.
    QCOMPARE(seen.text, QString());
    QVERIFY(seen.largest <= accessibility::ScintillaNotifier::largestToldChange);
}

// One key as the bridge would post it back. The text is empty for keys that type nothing.
struct HeldKey
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};
Q_DECLARE_METATYPE(QList<HeldKey>)

void TestAccessibility::paneKeysHandedBack_data()
{
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<QList<HeldKey>>("keys");
    QTest::addColumn<QByteArray>("expected");
    // The bridge posts a key back where the reader did not take it; after
    // its warning that the reader gave no answer, it posts back every key it
    // held, the reader's own commands among them.
    const HeldKey kpEnter{Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
    const HeldKey x{Qt::Key_X, Qt::NoModifier, QStringLiteral("x")};
    const HeldKey insert{Qt::Key_Insert, Qt::NoModifier, {}};
    const HeldKey capsLock{Qt::Key_CapsLock, Qt::NoModifier, {}};
    // Where the reader answered, keypad Enter is an ordinary key and adds a line break before the
    // "x".
    QTest::newRow("answered: the keypad") << false << QList{kpEnter, x} << QByteArray("ab\r\n\r\nx");
    // After the warning keypad Enter is dropped as a likely command of the reader, while the "x"
    // typed after it is kept.
    QTest::newRow("no answer: the keypad") << true << QList{kpEnter, x} << QByteArray("ab\r\nx");
    // With Insert held, the "x" belongs to a command of the reader, so both are dropped. The Caps
    // Lock row expects the same.
    QTest::newRow("no answer: Insert held") << true << QList{insert, x} << QByteArray("ab\r\n");
    QTest::newRow("no answer: Caps Lock held") << true << QList{capsLock, x} << QByteArray("ab\r\n");
    QTest::newRow("no answer: typed text") << true << QList{x, x} << QByteArray("ab\r\nxx");
}

void TestAccessibility::paneKeysHandedBack()
{
    QFETCH(bool, timedOut);
    QFETCH(QList<HeldKey>, keys);
    QFETCH(QByteArray, expected);
    const auto pane = paneWith("ab\r\n");
    // Puts the caret behind the text, so that typed keys append to it.
    pane->SendScintilla(Sci::SCI_DOCUMENTEND);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    pane->setFocus();
    // Posted and not sent, as the bridge does it: the keys wait in the queue and are handled in
    // order by processEvents(). The queue takes ownership of each event.
    const auto post = [&](QEvent::Type type, const HeldKey &k) {
        QCoreApplication::postEvent(pane.get(), new QKeyEvent(type, k.key, k.modifiers, k.text));
    };
    // In this test the warning is the sole sign that the reader did not answer, so its wording has
    // to be the one the pane's side looks for.
    if (timedOut)
        qWarning() << "QSpiApplication::keyEventError " << "org.freedesktop.DBus.Error.NoReply" << "no reply";
    // A modifier is handed back pressed, and the keys after it, before its release.
    for (const HeldKey &k : keys)
        post(QEvent::KeyPress, k);
    for (const HeldKey &k : keys)
        post(QEvent::KeyRelease, k);
    QCoreApplication::processEvents();
    QCOMPARE(pane->wholeText(), expected);
    // The keys after the handed-back ones reach the pane, the keypad's too.
    const HeldKey kpEnter{Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")};
    // The dropping ends with the batch that was handed back: after "ab\r\nx" a new keypad Enter
    // must add its line break, in the timed-out rows as well.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        post(type, kpEnter);
    QCoreApplication::processEvents();
    QCOMPARE(pane->wholeText(), expected + "\r\n");
}

void TestAccessibility::listRows()
{
    QStringListModel model({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QListView view;
    view.setModel(&model);
    accessibility::watchItemView(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(list && list->tableInterface());
    // One interface per row however often a reader asks (the bridge names
    // objects by it), found again by its place and by a point in it.
    QAccessibleInterface *b = list->child(1);
    // Compares the pointers, not the contents: a second object for the same row would be a second
    // name on the bridge.
    QCOMPARE(list->child(1), b);
    QCOMPARE(list->indexOfChild(b), 1);
    QCOMPARE(list->childAt(b->rect().center().x(), b->rect().center().y()), b);
    // The model goes from three rows to one. The interface for the old second row is not used
    // after this, and asking for that row must give null.
    model.setStringList({QStringLiteral("z")});
    QCOMPARE(list->childCount(), 1);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("z"));
    QCOMPARE(list->child(1), nullptr);
    // The current row is focused only while the list has the focus.
    view.setCurrentIndex(model.index(0));
    // A second window takes the focus away from the list. Activation comes late, so both changes
    // of focus are waited for before the row's state is read.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QTRY_VERIFY(elsewhere.hasFocus());
    QVERIFY(!list->child(0)->state().focused);
    view.activateWindow();
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    QVERIFY(list->child(0)->state().focused);
}

void TestAccessibility::windowIsFrame()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tabulo"));
    accessibility::showAsFrame(&window);
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    // A widget inside the window and a separate dialog keep the roles Qt gives them; only the
    // widget passed to showAsFrame() changes.
    QWidget inner(&window);
    QCOMPARE(QAccessible::queryAccessibleInterface(&inner)->role(), QAccessible::Client);
    QDialog dialog;
    QCOMPARE(QAccessible::queryAccessibleInterface(&dialog)->role(), QAccessible::Dialog);
}

void TestAccessibility::buttonKeys()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *button = new QPushButton(QStringLiteral("Очистить"), &window);
    // The button cannot take the focus, so its keys are the way to press it without a mouse.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(edit);
    layout->addWidget(button);
    accessibility::setButtonKeys(button, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
                                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace)});
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    const QString key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete).toString(QKeySequence::NativeText);
    // Just the first of the two sequences is announced, though both work below.
    QCOMPARE(actions->keyBindingsForAction(actions->pressAction()), QStringList{key});
    QVERIFY(button->toolTip().contains(key));
    // Each key clicks at once and leaves the focus where it was.
    QTest::keyClick(edit, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clicks, 1);
    QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clicks, 2);
    QVERIFY(edit->hasFocus());
}

void TestAccessibility::linkOpens()
{
    QLabel label(QStringLiteral("https://example.org"));
    int opened = 0;
    // Built directly on the stack and not through Qt's cache, so the label is declared first and
    // outlives it.
    accessibility::Link link(&label, [&opened] { ++opened; });
    QCOMPARE(link.role(), QAccessible::Link);
    // The link has no name of its own; it reads out the label's text.
    QCOMPARE(link.text(QAccessible::Name), QStringLiteral("https://example.org"));
    QVERIFY(link.actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The action has to call the given function exactly once.
    link.doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened, 1);
}

// Makes the QApplication that the widgets need and runs the slots. The moc include stays below the
// class because the class is declared in this .cpp.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
