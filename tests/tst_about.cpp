// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about.h"
#include "app/aboutsettings.h"
#include "app/main.h"
#include "texts/texts.h"

#include "fakes.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace tabulo;

// Stands in for the system: records every address handed over.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void window();
    void labels_data();
    void labels();
    void linkLook_data();
    void linkLook();
    void linkOpensAddress_data();
    void linkOpensAddress();
    void linkNeedsPressAndReleaseOver();
    void keys_data();
    void keys();
    void closeButtonCloses();
    void linksByKeyboard_data();
    void linksByKeyboard();
    void linksReadAsLinks_data();
    void linksReadAsLinks();
    void aboutButtonShowsDialogAgainAndAgain();
    void captionlessButtonsAreNamed_data();
    void captionlessButtonsAreNamed();

private:
    // The dialog makes its controls when it is first shown.
    [[nodiscard]] bool showDialog()
    {
        m_about->show();
        return QTest::qWaitForWindowExposed(m_about.get());
    }
    template<typename T>
    T *child(const char *name) { return childOf<T>(m_about.get(), name); }

    UrlCatcher m_catcher;
    std::unique_ptr<TfrmAbout> m_about;
};

void TestAbout::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_catcher, "open");
}

void TestAbout::cleanupTestCase()
{
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestAbout::init()
{
    m_catcher.opened.clear();
    m_about = std::make_unique<TfrmAbout>();
}

void TestAbout::cleanup()
{
    m_about.reset();
}

void TestAbout::window()
{
    QVERIFY(!m_about->isVisible());
    QCOMPARE(m_about->objectName(), "frmAbout");
    QCOMPARE(m_about->windowTitle(), texts::aboutTitle());
    QCOMPARE(m_about->size(), QSize(384, 241));
    QCOMPARE(m_about->minimumSize(), m_about->maximumSize());
    QCOMPARE(m_about->windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = m_about->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    QVERIFY(showDialog());
    auto *button = child<QPushButton>("Button1");
    QCOMPARE(button->text(), texts::closeButton());
    QCOMPARE(button->geometry(), QRect(304, 208, 75, 25));
    QVERIFY(button->isDefault());
    const QRect screen = m_about->screen()->availableGeometry();
    QVERIFY2(qAbs(m_about->frameGeometry().center().x() - screen.center().x()) <= 1,
             "the dialog is centred on the screen");
    QVERIFY(qAbs(m_about->frameGeometry().center().y() - screen.center().y()) <= 1);
}

void TestAbout::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");

    const auto s = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("Label1") << "Label1" << QPoint(8, 8) << 371 << s(about::note1);
    QTest::newRow("Label2") << "Label2" << QPoint(8, 24) << 341 << s(about::note2);
    QTest::newRow("Label3") << "Label3" << QPoint(8, 40) << 354 << s(about::note3);
    QTest::newRow("Label4") << "Label4" << QPoint(8, 56) << 275 << s(about::note4);
    QTest::newRow("Label5") << "Label5" << QPoint(8, 72) << 252 << s(about::note5);
    QTest::newRow("Label6") << "Label6" << QPoint(8, 104) << 160 << texts::aboutVersion();
    QTest::newRow("Label7") << "Label7" << QPoint(8, 120) << 76 << s(about::author);
    QTest::newRow("lblWeb") << "lblWeb" << QPoint(56, 136) << 119 << s(about::webAddress);
    QTest::newRow("lblMail1") << "lblMail1" << QPoint(56, 152) << 96 << s(about::mail1);
    QTest::newRow("lblMail2") << "lblMail2" << QPoint(56, 168) << 101 << s(about::mail2);
    QTest::newRow("Label8") << "Label8" << QPoint(8, 184) << 242
                            << texts::aboutWriteToUs();
    QTest::newRow("Label9") << "Label9" << QPoint(8, 208) << 26 << texts::aboutPs();
    QTest::newRow("Label10") << "Label10" << QPoint(8, 224) << 270
                             << texts::aboutSubfolders();
}

// Each label at its place, one line high, at least its given width and wide
// enough for its text in the font actually in use.
void TestAbout::labels()
{
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(int, width);
    QFETCH(QString, text);

    QVERIFY(showDialog());
    auto *label = child<QLabel>(qPrintable(name));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!label->wordWrap());
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->height(), 13);
    QVERIFY2(label->width() >= width, qPrintable(QString::number(label->width())));
    QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(text),
             "the text is cut off");
    QVERIFY(label->geometry().right() < m_about->width());
}

void TestAbout::linkLook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("link");
    QTest::newRow("lblWeb") << "lblWeb" << true;
    QTest::newRow("lblMail1") << "lblMail1" << true;
    QTest::newRow("lblMail2") << "lblMail2" << true;
    QTest::newRow("Label7 is plain") << "Label7" << false;
}

void TestAbout::linkLook()
{
    QFETCH(QString, name);
    QFETCH(bool, link);

    QVERIFY(showDialog());
    auto *label = child<QLabel>(qPrintable(name));
    const QColor colour = label->palette().color(QPalette::WindowText);
    QCOMPARE(colour == QColor(Qt::blue), link);
    QVERIFY(!label->font().underline());
    QCOMPARE(label->font(), m_about->font());
    QCOMPARE(label->cursor().shape() == Qt::PointingHandCursor, link);
    QCOMPARE(label->palette().color(QPalette::Window), m_about->palette().color(QPalette::Window));
}

void TestAbout::linkOpensAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("url");
    const auto s = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("web") << "lblWeb" << QUrl(s(about::webAddress));
    QTest::newRow("first mail") << "lblMail1" << QUrl(QStringLiteral("mailto:") + s(about::mail1));
    QTest::newRow("second mail") << "lblMail2" << QUrl(QStringLiteral("mailto:") + s(about::mail2));
}

void TestAbout::linkOpensAddress()
{
    QFETCH(QString, name);
    QFETCH(QUrl, url);

    QVERIFY(showDialog());
    auto *label = child<QLabel>(qPrintable(name));
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(m_catcher.opened, QList<QUrl>{url});
    QCOMPARE(m_catcher.opened.first().toString(), url.toString());
    QVERIFY2(m_about->isVisible(), "the dialog stays open");

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(m_catcher.opened.size(), 2);
}

// A press that wanders off before the release, or another button, opens nothing.
void TestAbout::linkNeedsPressAndReleaseOver()
{
    QVERIFY(showDialog());
    auto *label = child<QLabel>("lblWeb");
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() + 20, 5));
    QTest::mouseClick(label, Qt::RightButton);
    QCOMPARE(m_catcher.opened, QList<QUrl>{});
}

void TestAbout::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
}

void TestAbout::keys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);

    QSignalSpy accepted(m_about.get(), &QDialog::accepted);
    QVERIFY(showDialog());
    QApplication::setActiveWindow(m_about.get());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_about.get(),
                    Qt::Key(key));
    QCOMPARE(m_about->isVisible(), !closes);
    QCOMPARE(accepted.size(), closes ? 1 : 0);
}

void TestAbout::linksByKeyboard_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opens"); // empty: the dialog closes
    const auto s = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("Enter on Закрыть") << 0 << int(Qt::Key_Return) << QString();
    QTest::newRow("Tab, Enter: the web page") << 1 << int(Qt::Key_Return) << s(about::webAddress);
    QTest::newRow("Tab twice, Space: the first mail")
        << 2 << int(Qt::Key_Space) << QStringLiteral("mailto:") + s(about::mail1);
    QTest::newRow("Tab three times, keypad Enter: the second mail")
        << 3 << int(Qt::Key_Enter) << QStringLiteral("mailto:") + s(about::mail2);
    QTest::newRow("Tab four times: Закрыть again") << 4 << int(Qt::Key_Return) << QString();
}

void TestAbout::linksByKeyboard()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, opens);
    QVERIFY(showDialog());
    QApplication::setActiveWindow(m_about.get());
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>("Button1"));
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(m_about->isVisible(), !opens.isEmpty());
    QCOMPARE(m_catcher.opened, opens.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opens)});
}

void TestAbout::linksReadAsLinks_data()
{
    linkOpensAddress_data();
}

void TestAbout::linksReadAsLinks()
{
    QFETCH(QString, name);
    QFETCH(QUrl, url);
    QVERIFY(showDialog());
    auto *label = child<QLabel>(qPrintable(name));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(iface->role(), QAccessible::Link);
    QCOMPARE(iface->text(QAccessible::Name), label->text());
    QVERIFY(iface->state().focusable);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_catcher.opened, QList<QUrl>{url});
}

void TestAbout::closeButtonCloses()
{
    QVERIFY(showDialog());
    QVERIFY(m_about->close());
    QVERIFY(!m_about->isVisible());
}

// The main window's About button shows the one dialog modally, each time
// until it is closed; every way of closing it ends the wait.
void TestAbout::aboutButtonShowsDialogAgainAndAgain()
{
    FakeMessageBox box;
    FakeSaveDialog dialog;
    TfrmMain main(Services{&box, &dialog});
    auto *about = new TfrmAbout(&main); // created after the main window, owned by it
    main.setAboutDialog(about);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    const std::function<void()> closers[] = {
        [about] { QTest::mouseClick(about->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton); },
        [about] { about->close(); },
        [about] { QTest::keyClick(about, Qt::Key_Return); },
        [about] { QTest::mouseClick(about->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton); },
    };
    auto *button = main.findChild<QToolButton *>(QStringLiteral("SpeedButton1"));
    QVERIFY(button);
    for (const auto &close : closers) {
        bool wasShown = false;
        bool escapeKept = false;
        bool closed = false;
        QTimer::singleShot(0, about, [&] {
            wasShown = about->isVisible() && about->isModal() && QApplication::activeModalWidget() == about;
            // Escape first: it must leave the dialog up.
            QTest::keyClick(about, Qt::Key_Escape);
            escapeKept = about->isVisible();
            close();
            closed = !about->isVisible();
            if (!closed)
                about->done(QDialog::Rejected); // end the wait, so the test fails instead of hanging
        });
        QTest::mouseClick(button, Qt::LeftButton); // returns when the dialog is closed
        QVERIFY(wasShown);
        QVERIFY(escapeKept);
        QVERIFY(closed);
        QVERIFY(box.shown.isEmpty());
    }
}

void TestAbout::captionlessButtonsAreNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("cmdOp") << "cmdOp";
    QTest::newRow("cmdAppM") << "cmdAppM";
    QTest::newRow("SpeedButton1") << "SpeedButton1";
}

void TestAbout::captionlessButtonsAreNamed()
{
    QFETCH(QString, name);
    FakeMessageBox box;
    FakeSaveDialog dialog;
    TfrmMain main(Services{&box, &dialog});
    auto *button = main.findChild<QAbstractButton *>(name);
    QVERIFY(button);
    QVERIFY(button->text().isEmpty());
    QVERIFY(!button->icon().isNull());
    QVERIFY(!button->accessibleName().isEmpty());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
