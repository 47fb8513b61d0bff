#include "app/dispatch.h"
#include "platform/error.h"

#include "fakes.h"

#include <QTest>

using namespace tabulo;
using Box = platform::MessageBox;

class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullStop_data();
    void fullStop();
    void dispatchShowsErrorOnce();
    void silentAbortShowsNothing();
};

void TestErrorBox::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot create file /d/list.txt" << "Cannot create file /d/list.txt.";
    QTest::newRow("digit") << "code 5" << "code 5.";
    QTest::newRow("question mark") << "why?" << "why?.";
    QTest::newRow("colon") << "see:" << "see:.";
    QTest::newRow("cyrillic letter") << "Ошибка" << "Ошибка.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("space") << "trailing " << "trailing ";
    QTest::newRow("exclamation") << "Stop!" << "Stop!";
    QTest::newRow("parenthesis") << "(x)" << "(x)";
    QTest::newRow("comma") << "a," << "a,";
    QTest::newRow("dash") << "a -" << "a -";
    QTest::newRow("quotation mark") << "Error setting path: \"x\"" << "Error setting path: \"x\"";
    QTest::newRow("slash is above the full stop") << "/tmp/" << "/tmp/.";
    QTest::newRow("empty") << "" << "";
}

void TestErrorBox::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(withFullStop(message), shown);
}

void TestErrorBox::dispatchShowsErrorOnce()
{
    FakeMessageBox box;
    bool after = false;
    dispatch(nullptr, box, [&after] {
        throw Error(QStringLiteral("Stream write error"));
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, "Stream write error.");
    QCOMPARE(box.shown[0].caption, "Tabulo");
    QCOMPARE(box.shown[0].icon, Box::Icon::Error);
    QCOMPARE(box.shown[0].buttons, Box::Buttons::Ok);

    // The program goes on: the next handler runs as usual.
    bool ran = false;
    dispatch(nullptr, box, [&ran] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(box.shown.size(), 1);
}

void TestErrorBox::silentAbortShowsNothing()
{
    FakeMessageBox box;
    dispatch(nullptr, box, [] { throw SilentAbort(); });
    QVERIFY(box.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
