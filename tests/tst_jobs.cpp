// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs off the user-interface thread: a run whose lookups are slow or stuck
// leaves the window answering, Escape stops it, closing the window ends the
// process; the desktop hears of the progress.
#include "app/main.h"
#include "app/resultspane.h"
#include "listing/sizes.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"
#include "platform/taskprogress.h"
#include "texts/texts.h"

#include "mainwindowtest.h"
#include "panetext.h"
#include "testdir.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#endif

using namespace tabulo;
using platform::EntryInfo;

namespace {

// Lookups as a slow or dead server gives them: each one of a batch takes
// perEntry, and the name stuck, looked up again alone, waits until the
// test lets it go.
struct SlowDisk
{
    std::chrono::milliseconds perEntry{0};
    QByteArray stuck;
    QByteArray missing; // never found
    QByteArray late; // found only when looked up alone
    std::atomic<bool> waiting{false};
    std::atomic<bool> released{false};

    static listing::EntryLookups lookups(const std::shared_ptr<SlowDisk> &disk)
    {
        return [disk](const QString &) {
            return listing::EntryBatch([disk](std::size_t count, const std::function<const char *(std::size_t)> &name,
                                              const std::function<void(std::size_t, const EntryInfo &)> &found) {
                for (std::size_t i = 0; i < count && !disk->released; ++i) {
                    const QByteArray n(name(i));
                    if (n == disk->missing || (n == disk->late && count > 1))
                        continue;
                    if (n == disk->stuck) {
                        if (count > 1)
                            continue; // left to the lookup in its line's place
                        disk->waiting = true;
                        while (!disk->released)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        return;
                    }
                    std::this_thread::sleep_for(disk->perEntry);
                    found(i, EntryInfo{EntryInfo::Type::File, quint64(n.size())});
                }
            });
        };
    }
};

QByteArray fileName(int i)
{
    return "f" + QByteArray::number(i).rightJustified(4, '0');
}

} // namespace

// A job of another part of the window, as the file list's read is: its
// signals and its cancel.
class OtherJob : public QObject
{
    Q_OBJECT

public:
    int cancels = 0;

Q_SIGNALS:
    void started();
    void progressed(qint64 entries);
    void finished();

public Q_SLOTS:
    void cancel() { ++cancels; }
};

#ifndef Q_OS_WIN
class UpdateListener : public QObject
{
    Q_OBJECT

public:
    QList<QVariantList> updates;

public Q_SLOTS:
    void update(const QDBusMessage &message) { updates.append(message.arguments()); }
};
#endif

class TestJobs : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void escapeStopsRun_data();
    void escapeStopsRun();
    void closingEndsProcess_data();
    void closingEndsProcess();
    void trackedJob();
    void failedLookupAfterRun();
    void sizeFoundAlone();
#ifndef Q_OS_WIN
    void closingLetsSaveFinish();
#endif
#ifndef Q_OS_WIN
    void launcherEntry();
#endif

private:
    std::unique_ptr<TestDir> m_dir;
    std::shared_ptr<SlowDisk> m_disk;
#ifndef Q_OS_WIN
    // A session bus of the test's own, from before the first window, so
    // that every job's progress goes there and none to a desktop's.
    QProcess m_bus;
    QByteArray m_busAddress;
#endif
};

void TestJobs::initTestCase()
{
#ifndef Q_OS_WIN
    m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (m_bus.waitForStarted() && m_bus.waitForReadyRead(10000))
        m_busAddress = m_bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.isEmpty() ? QByteArray("disabled:") : m_busAddress);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tabulo"));
#endif
}

void TestJobs::cleanupTestCase()
{
#ifndef Q_OS_WIN
    m_bus.kill();
    m_bus.waitForFinished();
#endif
}

void TestJobs::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(openWindow());
    m_disk = std::make_shared<SlowDisk>();
    m_window->setEntryLookups(SlowDisk::lookups(m_disk));
}

void TestJobs::cleanup()
{
    m_disk->released = true;
    closeWindow();
    m_dir.reset();
}

void TestJobs::escapeStopsRun_data()
{
    QTest::addColumn<int>("stuckAt"); // display position, or -1: every lookup slow
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QByteArray>("focus"); // the child with the keyboard focus
    for (const bool clear : {true, false}) {
        const char *how = clear ? "clearing" : "appending";
        QTest::addRow("slow lookups, %s, focus in the pane", how) << -1 << clear << QByteArray("memRes");
        QTest::addRow("slow lookups, %s, focus on a check box", how) << -1 << clear << QByteArray("chkSize");
        QTest::addRow("a lookup stuck, %s, focus in the pane", how) << 60 << clear << QByteArray("memRes");
        QTest::addRow("a lookup stuck, %s, focus in the path field", how) << 60 << clear << QByteArray("txtPath");
        QTest::addRow("the first lookup stuck, %s", how) << 0 << clear << QByteArray("memRes");
    }
}

// While a run waits on the disk the window's events go on, nothing that
// would start another job can (a dropped folder included), and the pane
// takes no edit; Escape stops the run at once, wherever the focus is, with
// the lines made by then in the pane (cleared first when asked) and no box.
void TestJobs::escapeStopsRun()
{
    QFETCH(int, stuckAt);
    QFETCH(bool, clear);
    QFETCH(QByteArray, focus);
    const int count = stuckAt < 0 ? 4000 : 100;
    for (int i = 0; i < count; ++i)
        QVERIFY(m_dir->makeFile(QString::fromLatin1(fileName(i))));
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());
    QCOMPARE(int(child<navigation::FileListBox>("flbFiles")->names().size()), count);
    if (stuckAt < 0)
        m_disk->perEntry = std::chrono::milliseconds(5);
    else
        m_disk->stuck = fileName(stuckAt);
    child<QCheckBox>("chkSize")->setChecked(true);
    child<QCheckBox>("chkClear")->setChecked(clear);
    testing::setText(*pane(), "before\r\n");
    child<QWidget>(focus.constData())->setFocus();

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    QTest::mouseClick(child<QPushButton>("cmdGo"), Qt::LeftButton);
    QVERIFY(m_window->jobRunning());
    auto *bar = child<QProgressBar>("pbJob");
    if (stuckAt < 0)
        QTRY_VERIFY(bar->value() > 0);
    else
        QTRY_VERIFY(m_disk->waiting);
    // The lines before the stuck lookup were handed over before it began.
    QCoreApplication::processEvents();
    QTRY_VERIFY(ticks > 20);
    QVERIFY(m_window->jobRunning());
    QVERIFY(bar->isVisible());
    for (const char *name : {"cmdGo", "cmdSave", "cmdClear", "cmdOp", "cmdAppM", "trvPath", "txtPath", "flbFiles"})
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);
    QVERIFY(pane()->isReadOnly());
    QTest::mouseClick(child<QPushButton>("cmdGo"), Qt::LeftButton);
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(m_dir->path())});
    for (QWidget *on : {static_cast<QWidget *>(m_window.get()), pane()->viewport()}) {
        QDragEnterEvent enter(on->rect().center(), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(on->rect().center(), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        QVERIFY(!drop.isAccepted());
    }

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_window->jobRunning());
    QByteArray expected = clear ? QByteArray() : QByteArray("before\r\n");
    for (int i = 0; i < std::max(stuckAt, 0); ++i)
        expected += fileName(i) + "  (5)\r\n";
    QCOMPARE(pane()->wholeText(), expected);
    QVERIFY(m_box.shown.isEmpty());
    QVERIFY(!bar->isVisible());
    QVERIFY(child<QPushButton>("cmdGo")->isEnabled());
    QVERIFY(!pane()->isReadOnly());
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(focus.constData()));
}

void TestJobs::closingEndsProcess_data()
{
    QTest::addColumn<QStringList>("mode"); // jobchild's
    QTest::newRow("a run's lookup stuck") << QStringList{};
    QTest::newRow("a folder read stuck") << QStringList{QStringLiteral("read")};
}

// Closed during a run or a folder read stuck on a dead server, the program
// ends at once: no thread stuck in the kernel is waited for.
void TestJobs::closingEndsProcess()
{
    QFETCH(QStringList, mode);
    QVERIFY(m_dir->makeFile(QStringLiteral("a.txt")));
    QProcess child;
    child.start(QStringLiteral(JOBCHILD), QStringList{m_dir->path()} + mode);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), "closed");
}

// A run over a long list whose lookup fails shows its box once the run is
// over: the lines before the file in the pane, the wait cursor gone.
void TestJobs::failedLookupAfterRun()
{
    for (int i = 0; i < 150; ++i)
        QVERIFY(m_dir->makeFile(QString::fromLatin1(fileName(i))));
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());
    m_disk->missing = fileName(120);
    child<QCheckBox>("chkSize")->setChecked(true);
    bool cursorAtBox = true;
    QByteArray paneAtBox;
    m_box.onShow = [&] {
        cursorAtBox = QGuiApplication::overrideCursor() != nullptr;
        paneAtBox = pane()->wholeText();
    };
    click("cmdGo");
    QCOMPARE(m_box.shown.size(), 1);
    QCOMPARE(m_box.shown[0].text, texts::cannotOpenFile(m_dir->path(), fileName(120)) + u'.');
    QVERIFY(!cursorAtBox);
    QByteArray expected;
    for (int i = 0; i < 120; ++i)
        expected += fileName(i) + "  (5)\r\n";
    QCOMPARE(paneAtBox, expected);
}

// A size the batch left out is looked up again alone in its line's place,
// after the batch's lookups have gone, and shows as any other.
void TestJobs::sizeFoundAlone()
{
    for (int i = 0; i < 150; ++i)
        QVERIFY(m_dir->makeFile(QString::fromLatin1(fileName(i))));
    child<navigation::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(listRead());
    m_disk->late = fileName(70);
    child<QCheckBox>("chkSize")->setChecked(true);
    click("cmdGo");
    QTRY_VERIFY(!m_window->jobRunning());
    QVERIFY(m_box.shown.isEmpty());
    QByteArray expected;
    for (int i = 0; i < 150; ++i)
        expected += fileName(i) + "  (5)\r\n";
    QCOMPARE(pane()->wholeText(), expected);
}

#ifndef Q_OS_WIN
// A save is never cut off halfway: closed during one, the window goes at
// once and the save goes on to its end (here held up by another holder of
// the file's lock, as a second save onto it would be).
void TestJobs::closingLetsSaveFinish()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("list.txt"), "old\r\n"));
    // With a second link the file is written in place, under its lock.
    QCOMPARE(::link(QFile::encodeName(m_dir->file(QStringLiteral("list.txt"))).constData(),
                    QFile::encodeName(m_dir->file(QStringLiteral("other.txt"))).constData()),
             0);
    const int held = ::open(QFile::encodeName(m_dir->file(QStringLiteral("list.txt"))).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    const auto closeHeld = qScopeGuard([held] { ::close(held); });
    QCOMPARE(::flock(held, LOCK_EX), 0);
    testing::setText(*pane(), "new\r\n");
    m_dialog.replies = {m_dir->file(QStringLiteral("list.txt"))};
    m_box.answers = {MessageBox::Answer::Yes};
    QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
    // Closed once the write is under way, past the looks before it.
    QTRY_COMPARE(m_box.shown.size(), 1);
    QVERIFY(m_window->jobRunning());
    QVERIFY(!m_window->close());
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->jobRunning());
    QCOMPARE(m_dir->read(QStringLiteral("list.txt")), "old\r\n");
    QCOMPARE(::flock(held, LOCK_UN), 0);
    waitForJobs();
    QCOMPARE(m_dir->read(QStringLiteral("other.txt")), "new\r\n");
    QCOMPARE(m_box.shown.size(), 1); // the question only
}
#endif

// A job the window tracks shows in the bar, holds the controls that would
// start another job, and is cancelled by Escape and by closing the window;
// its end, or its going, gives the window back.
void TestJobs::trackedJob()
{
    OtherJob job;
    m_window->trackJob(&job, &OtherJob::started, &OtherJob::progressed, &OtherJob::finished, &OtherJob::cancel);
    auto *bar = child<QProgressBar>("pbJob");
    emit job.started();
    emit job.progressed(5000);
    QVERIFY(m_window->jobRunning());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 0); // how far is not known
    QVERIFY(!child<QWidget>("cmdGo")->isEnabled());
    QTest::keyClick(child<QWidget>("chkSize"), Qt::Key_Escape);
    QCOMPARE(job.cancels, 1);
    QVERIFY(m_window->close());
    QCOMPARE(job.cancels, 2);
    emit job.finished();
    QVERIFY(!m_window->jobRunning());
    QVERIFY(!bar->isVisible());
    QVERIFY(child<QWidget>("cmdGo")->isEnabled());

    // One that goes without a word ends too: Escape calls no cancel on it.
    auto gone = std::make_unique<OtherJob>();
    m_window->trackJob(gone.get(), &OtherJob::started, &OtherJob::progressed, &OtherJob::finished, &OtherJob::cancel);
    emit gone->started();
    QVERIFY(m_window->jobRunning());
    gone.reset();
    QVERIFY(!m_window->jobRunning());
}

#ifndef Q_OS_WIN
// The launcher entry hears of a job's progress over the session bus, and
// of its end.
void TestJobs::launcherEntry()
{
    if (m_busAddress.isEmpty())
        QSKIP("no dbus-daemon here");
    QDBusConnection listener = QDBusConnection::connectToBus(QString::fromLatin1(m_busAddress), QStringLiteral("listener"));
    QVERIFY(listener.isConnected());
    UpdateListener heard;
    QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &heard, SLOT(update(QDBusMessage))));
    {
        platform::TaskProgress progress(m_window.get());
        progress.show(1, 4);
        progress.show(1, 4);
        progress.show(3, 4);
    }
    QTRY_COMPARE(heard.updates.size(), 3);
    const auto properties = [&](int i) { return qdbus_cast<QVariantMap>(heard.updates[i].value(1)); };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(heard.updates[i].value(0).toString(), "application://org.example.Tabulo.desktop");
    QCOMPARE(properties(0).value("progress").toDouble(), 0.25);
    QCOMPARE(properties(0).value("progress-visible").toBool(), true);
    QCOMPARE(properties(1).value("progress").toDouble(), 0.75);
    QCOMPARE(properties(2).value("progress-visible").toBool(), false);
}
#endif

QTEST_MAIN(TestJobs)
#include "tst_jobs.moc"
