// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dispatch.h"
#include "core/error.h"
#include "texts/texts.h"

#include "fakes.h"

#include <QApplication>
#include <QAbstractButton>
#include <QTextEdit>
#include <QScrollBar>
#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace tabulo;
using Box = MessageBox;

class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullStop_data();
    void fullStop();
    void dispatchShowsErrorOnce();
    void longPathShownWhole_data();
    void longPathShownWhole();
};

void TestErrorBox::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << texts::cannotCreateFile(QStringLiteral("/d/list.txt"))
                            << texts::cannotCreateFile(QStringLiteral("/d/list.txt")) + '.';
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
    QCOMPARE(core::withFullStop(message), shown);
}

void TestErrorBox::dispatchShowsErrorOnce()
{
    FakeMessageBox box;
    bool after = false;
    dispatch(nullptr, box, [&after] {
        throw core::Error(texts::streamWriteError());
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(box.shown.size(), 1);
    QCOMPARE(box.shown[0].text, texts::streamWriteError() + '.');
    QCOMPARE(box.shown[0].caption, texts::errorTitle());
    QCOMPARE(box.shown[0].icon, Box::Icon::Error);
    QCOMPARE(box.shown[0].buttons, Box::Buttons::Ok);

    // The program goes on: the next handler runs as usual.
    bool ran = false;
    dispatch(nullptr, box, [&ran] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(box.shown.size(), 1);
}

void TestErrorBox::longPathShownWhole_data()
{
    QTest::addColumn<QString>("path");
    const auto path = [](int length, QChar letter) {
        QString p;
        while (p.size() < length)
            p += u'/' + QString(qMin(length - p.size() - 1, 200), letter);
        return p;
    };
    QTest::newRow("short path") << "/home/u/list.txt";
    QTest::newRow("300 characters without a space") << path(300, u'd');
    QTest::newRow("one name of 255 characters") << "/tmp/" + QString(251, u'n') + ".txt";
    QTest::newRow("300 Cyrillic characters") << path(300, QChar(0x0416));
    QTest::newRow("300 characters in short folders") << QString("/ab").repeated(100);
    QTest::newRow("370 characters") << path(370, u'q');
    QTest::newRow("1000 characters") << path(1000, u'w');
    QTest::newRow("20,000 characters: taller than the screen") << path(20000, u'w');
    QTest::newRow("characters beyond the BMP") << "/tmp/" + QString::fromUtf8("\xf0\x9f\x93\x84").repeated(120);
    QTest::newRow("combining accents") << "/tmp/" + QString::fromUtf8("e\xcc\x81").repeated(120);
}

void TestErrorBox::longPathShownWhole()
{
    QFETCH(QString, path);
    const QString message = texts::cannotCreateFile(path);
    const QString shown = core::withFullStop(message);
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        const auto close = qScopeGuard([box] { box->done(0); }); // whatever fails below
        const auto *text = box->findChild<QTextEdit *>(QStringLiteral("tabulo_message_text"));
        QVERIFY(text && text->isVisible());
        // The message exactly, in what is shown, copied and read aloud: no
        // invisible break opportunities (the view breaks where it must).
        QCOMPARE(text->toPlainText(), shown);
        QCOMPARE(box->text(), shown);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QTextEdit *>(text));
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), shown);
        QCOMPARE(iface->textInterface()->text(0, -1), shown);
        // Every line fits the width: nothing runs out sideways.
        QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
        QVERIFY(text->geometry().right() < box->width());
        // The box never grows past the screen: the text scrolls, and the
        // button stays on the screen.
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY(box->frameGeometry().width() <= screen.width());
        QVERIFY2(box->frameGeometry().height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(box->frameGeometry().height()).arg(screen.height())));
        const bool scrolls = text->verticalScrollBar()->maximum() > 0;
        QCOMPARE(scrolls, text->document()->size().height() > text->viewport()->height());
        // As tall as its wrapped lines: no empty room under them.
        if (!scrolls)
            QVERIFY2(text->viewport()->height() < text->document()->size().height() + text->fontMetrics().lineSpacing(),
                     qPrintable(QStringLiteral("%1 px for %2 px of text").arg(text->viewport()->height())
                                    .arg(text->document()->size().height())));
        const auto *ok = box->findChild<QAbstractButton *>();
        QVERIFY(ok && screen.contains(QRect(ok->mapToGlobal(QPoint()), ok->size())));
        seen = true;
    });
    MessageBox::standard().showError(nullptr, message);
    QVERIFY(seen);
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
