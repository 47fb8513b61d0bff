// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about.h"
#include "app/look.h"
#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"
#include "platform/entrylookup.h"
#include "platform/filesystem.h"

#include "core/names.h"
#include "platform/diskprobes.h"
#include "texts/texts.h"
#include "mainwindowtest.h"
#include "testdir.h"
#include "widgets.h"
#include "panetext.h"

#include <QAccessible>
#include <QApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <memory>

using namespace tabulo;

class TestMainWindow : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startState();
    void geometry_data();
    void geometry();
    void focusOrder();
    void imageButtonsTakeNoFocus();
    void fileListHasCurrentItem();
    void cutCheckBoxEnablesField();
    void clearButtonEmptiesPane();
    void run_data();
    void run();
    void runKeepsTypedTextWhenNotClearing();
    void runStopsAtFailedLookup_data();
    void runStopsAtFailedLookup();
    void runWithoutSizesOpensNothing();
#ifndef Q_OS_WIN
    // An address-space limit in a child of its own (setrlimit).
    void runOutOfMemoryKeepsPane_data();
    void runOutOfMemoryKeepsPane();
#endif
    void frameCentredOnScreen();
    void placement_data();
    void placement();
    void accessibleNames_data();
    void accessibleNames();
    void enterApplies_data();
    void enterApplies();
    void shortcuts_data();
    void shortcuts();
    void drop_data();
    void drop();

private:
    navigation::FileListBox *list() const { return child<navigation::FileListBox>("flbFiles"); }
    QString pathField() const { return child<QLineEdit>("txtPath")->text(); }
    // Folders a, b (with a.txt, b.avi, c.txt) in the test folder.
    bool makeFolders() const;

    std::unique_ptr<TestDir> m_dir;
};

void TestMainWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(openWindow());
}

void TestMainWindow::cleanup()
{
    closeWindow();
    m_dir.reset();
}

void TestMainWindow::startState()
{
    QCOMPARE(m_window->windowTitle(), texts::mainWindowTitle());
    QCOMPARE(m_window->size(), QSize(578, 466));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QCOMPARE(child<QGroupBox>("GroupBox1")->title(), texts::settingsBox());
    QCOMPARE(child<QGroupBox>("GroupBox2")->title(), texts::cutBox());
    QCOMPARE(child<QGroupBox>("GroupBox3")->title(), texts::resultsBox());
    QCOMPARE(child<QGroupBox>("GroupBox4")->title(), texts::runBox());
    QCOMPARE(child<QLineEdit>("txtMask")->text(), "*.*");
    QCOMPARE(child<QLineEdit>("txtCut")->text(), "avi;mp3");
    QVERIFY(!child<QLineEdit>("txtCut")->isEnabled());
    QVERIFY(!child<QCheckBox>("chkCut")->isChecked());
    QVERIFY(child<QCheckBox>("chkClear")->isChecked());
    QVERIFY(!child<QCheckBox>("chkSize")->isChecked());
    auto *subDir = child<QCheckBox>("chkSubDir");
    QVERIFY(!subDir->isChecked());
    QVERIFY(!subDir->isEnabled());
    QCOMPARE(subDir->text(), texts::subfolders());
    QCOMPARE(subDir->toolTip(), texts::subfoldersTip());
    QCOMPARE(child<QPushButton>("cmdGo")->text(), texts::goButton());
    QCOMPARE(child<QPushButton>("cmdSave")->text(), texts::saveButton());
    QCOMPARE(child<QPushButton>("cmdClear")->text(), texts::clearButton());
    QCOMPARE(child<QCheckBox>("chkCut")->text(), texts::cutExtensions());
    QCOMPARE(child<QCheckBox>("chkClear")->text(), texts::clearResults());
    QCOMPARE(child<QCheckBox>("chkSize")->text(), texts::addSize());
    QVERIFY(child<QListWidget>("lsbCut")->isHidden());
    QVERIFY(child<ResultsPane>("memRes")->wholeText().isEmpty());
    QVERIFY(!child<ResultsPane>("memRes")->isReadOnly());
}

void TestMainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(1, 0, 577, 305);
    QTest::newRow("trvPath") << "trvPath" << QRect(8, 16, 329, 193);
    QTest::newRow("flbFiles") << "flbFiles" << QRect(344, 16, 225, 193);
    QTest::newRow("txtPath") << "txtPath" << QRect(8, 216, 337, 21);
    QTest::newRow("cmdOp") << "cmdOp" << QRect(347, 216, 23, 22);
    QTest::newRow("txtMask") << "txtMask" << QRect(424, 216, 121, 21);
    QTest::newRow("cmdAppM") << "cmdAppM" << QRect(546, 215, 23, 22);
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(8, 240, 305, 41);
    QTest::newRow("chkCut") << "chkCut" << QRect(8, 16, 137, 17);
    QTest::newRow("txtCut") << "txtCut" << QRect(145, 13, 152, 21);
    QTest::newRow("GroupBox4") << "GroupBox4" << QRect(434, 240, 139, 61);
    QTest::newRow("chkClear") << "chkClear" << QRect(4, 13, 129, 17);
    QTest::newRow("cmdGo") << "cmdGo" << QRect(55, 30, 75, 25);
    QTest::newRow("chkSubDir") << "chkSubDir" << QRect(16, 284, 185, 17);
    QTest::newRow("chkSize") << "chkSize" << QRect(200, 284, 113, 17);
    QTest::newRow("GroupBox3") << "GroupBox3" << QRect(1, 307, 576, 158);
    QTest::newRow("memRes") << "memRes" << QRect(8, 16, 465, 133);
    QTest::newRow("cmdSave") << "cmdSave" << QRect(481, 16, 87, 25);
    QTest::newRow("cmdClear") << "cmdClear" << QRect(481, 44, 87, 25);
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(510, 95, 32, 32);
}

void TestMainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QCOMPARE(child<QWidget>(qPrintable(name))->geometry(), rect);
}

void TestMainWindow::focusOrder()
{
    QStringList order;
    QWidget *w = child<QWidget>("trvPath");
    for (int i = 0; i < 9; ++i) {
        order << w->objectName();
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisible()
               || w->objectName().isEmpty() || w->parent() == w->window()->findChild<QWidget *>("trvPath")
               || w->objectName().startsWith(QLatin1String("qt_")));
    }
    QCOMPARE(order, QStringList({"trvPath", "txtPath", "flbFiles", "txtMask", "chkCut", "chkClear",
                                 "chkSize", "memRes", "trvPath"}));
}

void TestMainWindow::imageButtonsTakeNoFocus()
{
    for (const char *name : {"cmdOp", "cmdAppM", "cmdGo", "cmdSave", "cmdClear", "SpeedButton1"})
        QCOMPARE(child<QWidget>(name)->focusPolicy(), Qt::NoFocus);
}

// Once read, the list stands on its first file without selecting it: Tab
// into it speaks that file, and Down goes on to the second.
void TestMainWindow::fileListHasCurrentItem()
{
    QVERIFY(makeFolders());
    list()->setDirectory(m_dir->file("b"));
    QVERIFY(listRead());
    QCOMPARE(list()->currentIndex().row(), 0);
    QCOMPARE(list()->selectedIndex(), -1);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    list()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list()->hasFocus());
    QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(list()->selectedIndex(), 1);
    // A folder read again starts at its first file again.
    list()->setDirectory(m_dir->path());
    QVERIFY(listRead());
    list()->setDirectory(m_dir->file("b"));
    QVERIFY(listRead());
    QCOMPARE(list()->currentIndex().row(), 0);
}

void TestMainWindow::cutCheckBoxEnablesField()
{
    auto *field = child<QLineEdit>("txtCut");
    click("chkCut");
    QVERIFY(field->isEnabled());
    click("chkCut");
    QVERIFY(!field->isEnabled());
    QCOMPARE(field->text(), "avi;mp3");
}

void TestMainWindow::clearButtonEmptiesPane()
{
    auto *pane = child<ResultsPane>("memRes");
    testing::setText(*pane, "typed\r\nby hand");
    click("cmdClear");
    QVERIFY(pane->wholeText().isEmpty());
}

void TestMainWindow::run_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("cutText");
    QTest::addColumn<bool>("size");
    QTest::addColumn<QByteArray>("pane");
    QTest::newRow("names") << false << "" << false << QByteArray("film.avi\r\nreadme.txt\r\nsong.mp3\r\n");
    QTest::newRow("sizes") << false << "" << true
                           << QByteArray("film.avi  (3)\r\nreadme.txt  (512)\r\nsong.mp3  (0)\r\n");
    QTest::newRow("cut") << true << "avi;mp3" << false << QByteArray("film\r\nreadme.txt\r\nsong\r\n");
    QTest::newRow("cut and sizes") << true << "txt" << true
                                   << QByteArray("film.avi  (3)\r\nreadme  (512)\r\nsong.mp3  (0)\r\n");
    QTest::newRow("cut with empty text lists every name") << true << "" << false
                                                          << QByteArray("film.avi\r\nreadme.txt\r\nsong.mp3\r\n");
}

void TestMainWindow::run()
{
    QFETCH(bool, cut);
    QFETCH(QString, cutText);
    QFETCH(bool, size);
    QFETCH(QByteArray, pane);
    QVERIFY(m_dir->makeFile("readme.txt", QByteArray(512, 'x')));
    QVERIFY(m_dir->makeFile("film.avi", "abc"));
    QVERIFY(m_dir->makeFile("song.mp3"));
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());

    if (cut)
        click("chkCut");
    child<QLineEdit>("txtCut")->setText(cutText);
    if (size)
        click("chkSize");
    testing::setText(*child<ResultsPane>("memRes"), "old results");
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), pane);
    QVERIFY(m_box.shown.isEmpty());
    if (cut)
        QCOMPARE(child<QListWidget>("lsbCut")->count(), cutText.isEmpty() ? 0 : cutText.count(u';') + 1);
}

void TestMainWindow::runKeepsTypedTextWhenNotClearing()
{
    QVERIFY(m_dir->makeFile("a.txt"));
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());
    click("chkClear");
    testing::setText(*child<ResultsPane>("memRes"), "typed");
    click("cmdGo");
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), "typed\r\na.txt\r\na.txt");
}

void TestMainWindow::runStopsAtFailedLookup_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("broken"); // display positions
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("plain"); // the lookups as where io_uring is refused
    const int batch = int(platform::EntryLookup::BatchSize);
    for (const bool plain : {false, true}) {
        const char *by = plain ? "plain calls" : "ring";
        QTest::addRow("first file gone, %s", by) << 3 << QList<int>{0} << "removed" << plain;
        QTest::addRow("last file gone, %s", by) << 3 << QList<int>{2} << "removed" << plain;
        QTest::addRow("file turned into a folder, %s", by) << 3 << QList<int>{1} << "folder" << plain;
#ifndef Q_OS_WIN
        QTest::addRow("link left dangling, %s", by) << 3 << QList<int>{1} << "dangling" << plain;
#endif
        QTest::addRow("the first of two in display order, %s", by) << 40 << QList<int>{7, 31} << "removed" << plain;
        QTest::addRow("none of one batch less one, %s", by) << batch - 1 << QList<int>{} << "" << plain;
        QTest::addRow("none of one batch, %s", by) << batch << QList<int>{} << "" << plain;
        QTest::addRow("last of one batch and one more, %s", by) << batch + 1 << QList<int>{batch} << "removed" << plain;
        QTest::addRow("last of the first batch, %s", by) << batch + 1 << QList<int>{batch - 1} << "removed" << plain;
    }
}

// The run's lines stop at the first file, in the order shown, whose size
// cannot be had, the lines before it in the pane and its error in the box,
// whatever order the lookups were made and answered in.
void TestMainWindow::runStopsAtFailedLookup()
{
    QFETCH(int, count);
    QFETCH(QList<int>, broken);
    QFETCH(QString, how);
    QFETCH(bool, plain);
    platform::EntryLookup::forcePlainCalls(plain);
    const auto backOn = qScopeGuard([] { platform::EntryLookup::forcePlainCalls(false); });
#ifndef Q_OS_WIN
    const QByteArray dir = QFile::encodeName(m_dir->path()) + '/';
#endif
    const auto name = [](int i) { return "f" + QByteArray::number(i).rightJustified(5, '0'); };
    for (int i = 0; i < count; ++i) {
#ifdef Q_OS_WIN
        QVERIFY(m_dir->makeFile(QString::fromLatin1(name(i)), QByteArray(i % 7, 'x')));
#else
        const QByteArray path = dir + name(i);
        if (how == u"dangling" && broken.contains(i)) {
            QVERIFY(m_dir->makeFile("sub/target", "xy"));
            QCOMPARE(::symlink("sub/target", path.constData()), 0);
            continue;
        }
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0 && ::ftruncate(fd, i % 7) == 0 && ::close(fd) == 0);
#endif
    }
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());
    QCOMPARE(int(child<navigation::FileListBox>("flbFiles")->names().size()), count);
    for (const int i : broken) {
#ifdef Q_OS_WIN
        QVERIFY(QFile::remove(m_dir->file(QString::fromLatin1(name(i)))));
        if (how == u"folder")
            QVERIFY(m_dir->makeDir(QString::fromLatin1(name(i))));
#else
        const QByteArray path = dir + name(i);
        if (how == u"dangling")
            QCOMPARE(::unlink((dir + "sub/target").constData()), 0);
        else
            QCOMPARE(::unlink(path.constData()), 0);
        if (how == u"folder")
            QCOMPARE(::mkdir(path.constData(), 0755), 0);
#endif
    }
    click("chkSize");
    click("cmdGo");
    QByteArray expected;
    const int stop = broken.isEmpty() ? count : broken.first();
    for (int i = 0; i < stop; ++i)
        expected += name(i) + "  (" + QByteArray::number(i % 7) + ")\r\n";
    QCOMPARE(pane()->wholeText(), expected);
    if (broken.isEmpty()) {
        QVERIFY(m_box.shown.isEmpty());
        return;
    }
    QCOMPARE(m_box.shown.size(), 1);
    QCOMPARE(m_box.shown[0].text, texts::cannotOpenFile(m_dir->path(), name(stop)) + '.');
    QCOMPARE(m_box.shown[0].caption, texts::errorTitle());
}

void TestMainWindow::runWithoutSizesOpensNothing()
{
    for (const char *name : {"a", "b", "c"})
        QVERIFY(m_dir->makeFile(name, "12"));
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());
    QVERIFY(QFile::remove(m_dir->file("b")));
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), "a\r\nb\r\nc\r\n");
    QVERIFY(m_box.shown.isEmpty());
}

bool TestMainWindow::makeFolders() const
{
    return m_dir->makeFile("a/one.txt") && m_dir->makeFile("b/a.txt") && m_dir->makeFile("b/b.avi")
        && m_dir->makeFile("b/c.txt");
}

#ifndef Q_OS_WIN
void TestMainWindow::runOutOfMemoryKeepsPane_data()
{
    QTest::addColumn<bool>("clear");
    QTest::addColumn<int>("headroom"); // above the window's memory, in percent of the listing's bytes
    // Memory runs out somewhere else at each headroom: in the lines, in the
    // pane's new text, or not at all. The pane is either as it was or holds
    // the whole listing, never a part or nothing.
    for (const bool clear : {true, false}) {
        for (const int headroom : {0, 100, 150, 200, 225, 250, 300, 100000}) {
            QTest::addRow("%s, %d%% of the listing to spare", clear ? "clearing" : "appending", headroom)
                << clear << headroom;
        }
    }
}

void TestMainWindow::runOutOfMemoryKeepsPane()
{
    QFETCH(bool, clear);
    QFETCH(int, headroom);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer ends the program where an allocation fails; the plain build runs this");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("AddressSanitizer ends the program where an allocation fails; the plain build runs this");
#endif
#endif
    // 20,000 names of 40 bytes: 840,000 bytes of lines.
    const QByteArray folder = QFile::encodeName(m_dir->path());
    for (int i = 0; i < 20000; ++i) {
        const QByteArray name = folder + "/" + QByteArray::number(i).rightJustified(36, '0') + ".txt";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QProcess child;
    child.start(QStringLiteral(RUNCHILD), {m_dir->path(), QString::number(qint64(840000) * headroom / 100),
                                          clear ? QStringLiteral("1") : QStringLiteral("0")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QString got = QString::fromUtf8(child.readAllStandardOutput());
    if (headroom == 0)
        QCOMPARE(got, texts::outOfMemory() + ".|kept");
    else if (headroom == 100000)
        QCOMPARE(got, "listing");
    else
        QVERIFY2(got == texts::outOfMemory() + ".|kept" || got == QLatin1String("listing"), qPrintable(got));
}
#endif

void TestMainWindow::frameCentredOnScreen()
{
    const QPoint screenCentre = m_window->screen()->availableGeometry().center();
    const QPoint frameCentre = m_window->frameGeometry().center();
    QVERIFY2((frameCentre - screenCentre).manhattanLength() <= 1,
             qPrintable(QStringLiteral("frame centred at %1,%2, screen at %3,%4")
                            .arg(frameCentre.x()).arg(frameCentre.y())
                            .arg(screenCentre.x()).arg(screenCentre.y())));
}

void TestMainWindow::placement_data()
{
    QTest::addColumn<QRect>("available"); // the screen's, less its panels
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("fits: centred") << QRect(0, 0, 800, 800) << QSize(580, 489) << QPoint(110, 155);
    QTest::newRow("as tall as the screen") << QRect(0, 0, 640, 480) << QSize(580, 480) << QPoint(30, 0);
    QTest::newRow("a pixel taller: the title bar stays") << QRect(0, 0, 640, 480) << QSize(580, 481)
                                                         << QPoint(30, 0);
    QTest::newRow("640x480 with a title bar") << QRect(0, 0, 640, 480) << QSize(580, 489) << QPoint(30, 0);
    // QT_SCALE_FACTOR=2 on 1024x768: a screen of 512x384 for the window.
    QTest::newRow("twice the size on 1024x768") << QRect(0, 0, 512, 384) << QSize(580, 489) << QPoint(0, 0);
    QTest::newRow("wider only") << QRect(0, 0, 512, 600) << QSize(580, 489) << QPoint(0, 55);
    QTest::newRow("below a panel") << QRect(0, 24, 640, 456) << QSize(580, 489) << QPoint(30, 24);
    QTest::newRow("a second screen") << QRect(1024, 0, 640, 480) << QSize(580, 489) << QPoint(1054, 0);
    QTest::newRow("a screen above the first") << QRect(0, -768, 1024, 768) << QSize(1160, 978)
                                              << QPoint(0, -768);
}

// The fixed window never starts with its title bar off the screen, as it
// did where it is larger than the screen.
void TestMainWindow::placement()
{
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QTEST(placeOnScreen(frame, available), "at");
}

void TestMainWindow::accessibleNames_data()
{
    // What a screen reader says: Qt names a control without a caption of its
    // own, an inner group box among them, after the box it sits in.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("GroupBox1") << "GroupBox1" << texts::settingsBox();
    QTest::newRow("GroupBox2") << "GroupBox2" << texts::cutBox();
    QTest::newRow("GroupBox3") << "GroupBox3" << texts::resultsBox();
    QTest::newRow("GroupBox4") << "GroupBox4" << texts::runBox();
    QTest::newRow("trvPath") << "trvPath" << texts::foldersName();
    QTest::newRow("flbFiles") << "flbFiles" << texts::filesName();
    QTest::newRow("txtPath") << "txtPath" << texts::pathName();
    QTest::newRow("txtMask") << "txtMask" << texts::maskName();
    QTest::newRow("txtCut") << "txtCut" << texts::cutListName();
    QTest::newRow("memRes") << "memRes" << texts::resultsName();
}

void TestMainWindow::accessibleNames()
{
    QFETCH(QString, name);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(child<QWidget>(qPrintable(name)));
    QVERIFY(spoken);
    QTEST(spoken->text(QAccessible::Name), "spoken");
}

void TestMainWindow::enterApplies_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("names");
    const QStringList all{"a.txt", "b.avi", "c.txt"};
    QTest::newRow("Return in the path field") << "txtPath" << int(Qt::Key_Return) << "*.*" << all;
    QTest::newRow("keypad Enter in the path field") << "txtPath" << int(Qt::Key_Enter) << "*.*" << all;
    QTest::newRow("Return in the mask field") << "txtMask" << int(Qt::Key_Return) << "*.txt"
                                              << QStringList{"a.txt", "c.txt"};
    QTest::newRow("keypad Enter in the mask field") << "txtMask" << int(Qt::Key_Enter) << "*.avi"
                                                    << QStringList{"b.avi"};
}

void TestMainWindow::enterApplies()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, mask);
    QVERIFY(makeFolders());
    const QString typed = m_dir->file("b") + u'/';
    child<QLineEdit>("txtPath")->setText(typed);
    child<QLineEdit>("txtMask")->setText(mask);
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(child<QLineEdit>(qPrintable(field)), Qt::Key(key), modifiers);
    QVERIFY(listRead());

    QCOMPARE(list()->directory(), QDir::toNativeSeparators(m_dir->file("b")));
    QStringList names;
    const platform::NameList &listed = list()->names();
    for (std::size_t i = 0; i < listed.size(); ++i)
        names << listed.shown(i);
    QTEST(names, "names");
    QCOMPARE(pathField(), typed); // kept as typed, as after a click
    QVERIFY(m_box.shown.isEmpty());
}

void TestMainWindow::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("does"); // run, save, path, clear, about or menu
    const int ctrl = Qt::ControlModifier;
    const int keypad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl+Return in the results pane") << int(Qt::Key_Return) << ctrl << "memRes" << "run";
    QTest::newRow("keypad Ctrl+Enter in the results pane") << int(Qt::Key_Enter) << keypad << "memRes" << "run";
    QTest::newRow("Ctrl+Return in the path field") << int(Qt::Key_Return) << ctrl << "txtPath" << "run";
    QTest::newRow("Ctrl+Return in the tree") << int(Qt::Key_Return) << ctrl << "trvPath" << "run";
    QTest::newRow("keypad Ctrl+Enter in the file list") << int(Qt::Key_Enter) << keypad << "flbFiles" << "run";
    QTest::newRow("Ctrl+S in the results pane") << int(Qt::Key_S) << ctrl << "memRes" << "save";
    QTest::newRow("Ctrl+S in the mask field") << int(Qt::Key_S) << ctrl << "txtMask" << "save";
    QTest::newRow("Ctrl+L in the results pane") << int(Qt::Key_L) << ctrl << "memRes" << "path";
    QTest::newRow("Ctrl+L in the tree") << int(Qt::Key_L) << ctrl << "trvPath" << "path";
    QTest::newRow("Ctrl+L in the path field") << int(Qt::Key_L) << ctrl << "txtPath" << "path";
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+Shift+Delete in the results pane") << int(Qt::Key_Delete) << ctrlShift << "memRes" << "clear";
    QTest::newRow("Ctrl+Shift+Delete in the path field") << int(Qt::Key_Delete) << ctrlShift << "txtPath" << "clear";
    QTest::newRow("Ctrl+Shift+Delete in the tree") << int(Qt::Key_Delete) << ctrlShift << "trvPath" << "clear";
    QTest::newRow("F1 in the results pane") << int(Qt::Key_F1) << 0 << "memRes" << "about";
    QTest::newRow("F1 in the mask field") << int(Qt::Key_F1) << 0 << "txtMask" << "about";
    QTest::newRow("Shift+F10 in the tree") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "trvPath" << "menu";
    QTest::newRow("Shift+F10 in the results pane") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "memRes"
                                                   << "menu";
}

void TestMainWindow::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focus);
    QFETCH(QString, does);
    QVERIFY(makeFolders());
    list()->setDirectory(m_dir->file("b"));
    QVERIFY(listRead());
    child<QLineEdit>("txtPath")->setText(QStringLiteral("/typed/earlier"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QWidget *focused = child<QWidget>(qPrintable(focus));
    focused->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focused);

    if (does == u"clear")
        testing::setText(*pane(), "typed\r\n");
    // The tree's menu is that of its selected folder.
    const core::PathProbes probes = platform::diskProbes();
    child<navigation::FolderTree>("trvPath")->setPath(
        m_dir->path(), core::splitPath(m_dir->path(), core::nativePathStyle(), probes), probes);
    TfrmAbout about(m_window.get());
    m_window->setAboutDialog(&about);
    // What opens a window of its own is closed once seen.
    QString opened;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&opened] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            opened = QStringLiteral("menu");
            popup->close();
        } else if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = qobject_cast<TfrmAbout *>(modal) ? QStringLiteral("about") : QStringLiteral("other");
            modal->close();
        }
    });
    watch.start(10);

    // Through the window system, as a real key: the press and the release
    // go to whichever widget has the focus at the time.
    QTest::keyClick(m_window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (does == u"about" || does == u"menu")
        QTRY_COMPARE(opened, does);
    else
        QCOMPARE(opened, QString());

    if (does == u"run")
        QCOMPARE(pane()->wholeText(), "a.txt\r\nb.avi\r\nc.txt\r\n");
    else
        QVERIFY(pane()->wholeText().isEmpty());
    QTRY_COMPARE(m_dialog.initialNames.size(), does == u"save" ? 1 : 0); // the save looks for its folder first
    if (does == u"path") {
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("txtPath"));
        QCOMPARE(child<QLineEdit>("txtPath")->selectedText(), "/typed/earlier");
    } else if (does != u"about" && does != u"menu") {
        // The button's work is done without the button taking the focus.
        QTRY_COMPARE(QApplication::focusWidget(), focused);
    }
    QVERIFY(m_box.shown.isEmpty());
}

void TestMainWindow::drop_data()
{
    QTest::addColumn<QString>("target");  // where the drop lands
    QTest::addColumn<QString>("dropped"); // a file address, or "text:…"
    QTest::addColumn<QString>("folder");  // where the list ends; empty: refused
    QTest::addColumn<QString>("selected");
    QTest::newRow("folder on the window") << "frmMain" << "b" << "b" << "";
    QTest::newRow("folder on the path field") << "txtPath" << "b" << "b" << "";
    QTest::newRow("folder on the results pane") << "memRes" << "b" << "b" << "";
    QTest::newRow("folder with a trailing slash") << "frmMain" << "b/" << "b" << "";
    QTest::newRow("file on the window") << "frmMain" << "b/c.txt" << "b" << "c.txt";
    QTest::newRow("file on the mask field") << "txtMask" << "b/c.txt" << "b" << "c.txt";
    QTest::newRow("file on the file list") << "flbFiles" << "b/c.txt" << "b" << "c.txt";
#ifndef Q_OS_WIN // no Windows name holds wildcards
    QTest::newRow("folder with an odd name") << "frmMain" << "odd" << "odd" << "";
#endif
    QTest::newRow("web address on the window") << "frmMain" << "https://example.org/b" << "" << "";
    QTest::newRow("web address on the path field") << "txtPath" << "https://example.org/b" << "" << "";
    QTest::newRow("web address on the results pane") << "memRes" << "https://example.org/b" << "" << "";
    QTest::newRow("text on the window") << "frmMain" << "text:b" << "" << "";
    QTest::newRow("address with %00 after a folder's name") << "frmMain" << "nul:b%00junk" << "" << "";
    QTest::newRow("address with %00 after a file's name") << "frmMain" << "nul:b/c.txt%00" << "" << "";
    // A file manager's list may start with a comment line.
    QTest::newRow("list with a comment first") << "frmMain" << "comment:b" << "b" << "";
    QTest::newRow("list of comments only") << "frmMain" << "comment:" << "" << "";
}

void TestMainWindow::drop()
{
    QFETCH(QString, target);
    QFETCH(QString, dropped);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    QVERIFY(makeFolders());
#ifndef Q_OS_WIN
    // A name a real disk can hold but no text can: an invalid UTF-8 byte,
    // wildcards, a right-to-left override. QTemporaryDir cannot remove it.
    const QByteArray oddPath = QFile::encodeName(m_dir->path()) + "/odd?*\xe2\x80\xae";
    QCOMPARE(::mkdir(oddPath.constData(), 0755), 0);
    QCOMPARE(::close(::creat((oddPath + "/in.txt").constData(), 0644)), 0);
    const auto removeOdd = qScopeGuard([&oddPath] {
        ::unlink((oddPath + "/in.txt").constData());
        ::rmdir(oddPath.constData());
    });
#else
    const QByteArray oddPath;
#endif

    auto data = std::make_unique<QMimeData>();
    if (dropped.startsWith(u"text:"))
        data->setText(dropped.mid(5));
    else if (dropped.startsWith(u"comment:"))
        data->setData(QStringLiteral("text/uri-list"),
                      "# dropped by a file manager\r\n"
                          + (dropped.size() > 8 ? QUrl::fromLocalFile(m_dir->file(dropped.mid(8))).toEncoded() + "\r\n"
                                                : QByteArray()));
    else if (dropped.startsWith(u"nul:"))
        data->setUrls({QUrl::fromEncoded(QUrl::fromLocalFile(m_dir->path()).toEncoded() + '/' + dropped.mid(4).toUtf8())});
    else if (dropped.contains(u"://"))
        data->setUrls({QUrl(dropped)});
    else if (dropped == u"odd")
        data->setUrls({QUrl::fromEncoded("file://" + oddPath.toPercentEncoding("/"))});
    else
        data->setUrls({QUrl::fromLocalFile(m_dir->file(dropped))});
    const QString odd = core::fromNative(oddPath);
    const QString where = folder == u"odd" ? odd : folder.isEmpty() ? QString() : m_dir->file(folder);

    QWidget *on = target == u"frmMain" ? m_window.get()
                : target == u"memRes"  ? pane()->viewport()
                                       : child<QWidget>(qPrintable(target));
    const QString pathBefore = pathField();
    const QString listBefore = list()->directory();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const QPoint at = on->rect().center();

    QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &enter);
    QCOMPARE(enter.isAccepted(), !where.isEmpty());
    QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &move);
    QCOMPARE(move.isAccepted(), !where.isEmpty());
    QDropEvent dropEvent(at, offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &dropEvent);
    QCOMPARE(dropEvent.isAccepted(), !where.isEmpty());

    if (where.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(pathField(), pathBefore);
        QCOMPARE(list()->directory(), listBefore);
        QVERIFY(pane()->wholeText().isEmpty());
    } else {
        // Taken as a copy: the program the files came from must not remove them.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(dropEvent.dropAction(), Qt::CopyAction);
        // A folder is written with a trailing slash, so that wildcards in its
        // name are not taken for a mask.
        QString path = dropped == u"odd" ? odd : m_dir->file(dropped.section(u':', -1));
        if (selected.isEmpty() && !path.endsWith(u'/'))
            path += u'/';
        // Shown with the system's separators.
        QTRY_COMPARE(pathField(), QDir::toNativeSeparators(path));
        QVERIFY(listRead());
        QCOMPARE(list()->directory(), QDir::toNativeSeparators(where));
        QCOMPARE(list()->selectedFilePath(),
                 selected.isEmpty() ? QString() : QDir::toNativeSeparators(where + u'/' + selected));
    }
    QVERIFY(m_box.shown.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
