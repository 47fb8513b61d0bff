// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation/filelist.h"
#include "navigation/filelistmodel.h"
#include "navigation/foldermodel.h"
#include "navigation/foldertree.h"
#include "platform/background_p.h"
#include "platform/entrylookup.h"
#include "core/error.h"
#include "platform/filesystem.h"
#include "platform/folderwatcher.h"
#include "platform/folderwatcher_p.h"
#include "platform/roots.h"
#include "texts/texts.h"

#include "mainwindowtest.h"
#include "panetext.h"
#include "slowfs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace tabulo;
using platform::EntryKind;

Q_DECLARE_METATYPE(EntryKind)

namespace {

// What a read of a folder gave: its names, sorted, or its error.
struct Read
{
    QList<QByteArray> names;
    QString error;
};

Read readAll(const QString &dir, EntryKind kind)
{
    Read out;
    try {
        platform::eachEntry(dir, kind, [&](QByteArrayView name) {
            out.names << name.toByteArray();
            return true;
        });
    } catch (const core::Error &e) {
        out.error = e.message();
    }
    std::sort(out.names.begin(), out.names.end());
    return out;
}

// Runs body in a forked child and gives what it wrote, or "hung" when it has
// not answered in time: a call that waits on a stopped server never comes
// back, so the test must not make it itself.
QByteArray answerWithin(int ms, const std::function<QByteArray()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray out = body() + '\n';
        (void)!::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    pollfd p{fds[0], POLLIN, 0};
    QDeadlineTimer deadline(ms);
    while (!got.endsWith('\n') && ::poll(&p, 1, int(deadline.remainingTime())) > 0) {
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    ::close(fds[0]);
    // A child stuck in the kernel goes with the mount it waits on.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return got.endsWith('\n') ? got.chopped(1) : QByteArray("hung");
}

// This thread's most io_uring workers for lookups (the bounded ones), as a
// ring of its own tells them; 0 where it cannot.
unsigned ringWorkers()
{
    io_uring_params params{};
    const int fd = int(::syscall(__NR_io_uring_setup, 8, &params));
    if (fd < 0)
        return 0;
    unsigned workers[2] = {0, 0}; // 0: only tell
    const long rc = ::syscall(__NR_io_uring_register, fd, IORING_REGISTER_IOWQ_MAX_WORKERS, workers, 2);
    ::close(fd);
    return rc == 0 ? workers[0] : 0;
}

// The window's thread's turns as a zero timer sees them: how many, and the
// longest gap between two.
class Turns
{
public:
    explicit Turns(QObject *context)
    {
        m_ping.setInterval(0);
        QObject::connect(&m_ping, &QTimer::timeout, context, [this] {
            if (count++ > 0)
                longest = std::max(longest, m_since.elapsed());
            m_since.start();
        });
        m_since.start();
        m_ping.start();
    }
    void stop() { m_ping.stop(); }

    int count = 0;
    qint64 longest = 0;

private:
    QTimer m_ping;
    QElapsedTimer m_since;
};

// Lets a stopped server go on after 20 s, so that a call that waits on it
// after all fails the test rather than hangs it; lets it go on at the end.
class Watchdog
{
public:
    explicit Watchdog(const SlowFs &fs)
        : m_fs(fs)
        , m_thread([this] {
            std::unique_lock<std::mutex> wait(m_lock);
            if (!m_over.wait_for(wait, std::chrono::seconds(20), [this] { return m_done; }))
                m_fs.resume();
        })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_over.notify_all();
        m_thread.join();
        m_fs.resume();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    const SlowFs &m_fs;
    std::mutex m_lock;
    std::condition_variable m_over;
    bool m_done = false;
    std::thread m_thread;
};

// Holds the first start of a watch of a folder ending in suffix, on the
// thread that starts it, until released (or 10 s have gone), so that the
// test can stop the server at that very point.
class HeldWatchStart
{
public:
    explicit HeldWatchStart(const QString &suffix)
        : m_state(std::make_shared<State>())
    {
        platform::setBeforeWatchBegins([state = m_state, suffix](const QString &folder) {
            std::unique_lock<std::mutex> wait(state->lock);
            if (state->reached || !folder.endsWith(suffix))
                return;
            state->reached = true;
            state->over.wait_for(wait, std::chrono::seconds(10), [&] { return state->released; });
        });
    }
    ~HeldWatchStart()
    {
        release();
        platform::setBeforeWatchBegins(nullptr);
    }
    HeldWatchStart(const HeldWatchStart &) = delete;
    HeldWatchStart &operator=(const HeldWatchStart &) = delete;

    bool reached() const
    {
        const std::lock_guard<std::mutex> hold(m_state->lock);
        return m_state->reached;
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> hold(m_state->lock);
            m_state->released = true;
        }
        m_state->over.notify_all();
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable over;
        bool reached = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

// The child of parent by its shown name; none when there is no such.
QModelIndex nodeNamed(const QAbstractItemModel &model, const QModelIndex &parent, const QString &name)
{
    // Not match(), which may have a node that is not read fetch its children.
    for (int r = 0; r < model.rowCount(parent); ++r) {
        if (model.index(r, 0, parent).data().toString() == name)
            return model.index(r, 0, parent);
    }
    return {};
}

// The inotify instances this process holds.
int inotifyInstances()
{
    int n = 0;
    QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        if (QFile::symLinkTarget(fds.next()).endsWith(QLatin1String("anon_inode:inotify")))
            ++n;
    }
    return n;
}

// HOME at a folder of the test's own while this lives.
class HomeAt
{
public:
    explicit HomeAt(const QString &home)
        : m_old(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
    }
    ~HomeAt() { qputenv("HOME", m_old); }
    HomeAt(const HomeAt &) = delete;
    HomeAt &operator=(const HomeAt &) = delete;

private:
    QByteArray m_old;
};

// The threads of this process, as the kernel counts them.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A home whose Desktop holds a link "mount" to a mount, where the tree
// shows it, for as long as this lives.
class HomeWithMount
{
public:
    explicit HomeWithMount(const QString &mount)
        : m_linked(QDir().mkpath(m_home.file(QStringLiteral("Desktop")))
                   && QFile::link(mount, m_home.file(QStringLiteral("Desktop/mount"))))
        , m_at(m_home.path())
    {
    }

    bool linked() const { return m_linked; }
    const TestDir &dir() const { return m_home; }

private:
    TestDir m_home;
    bool m_linked;
    HomeAt m_at;
};

} // namespace

// The platform's disk calls on a disk that is slow, fails or stops: a FUSE
// server of the tests' own (tests/slowfs).
class TestSlowDisk : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void readFailsPartway_data();
    void readFailsPartway();
    void listingsFail();
    void failedReadLeavesListAsItWas_data();
    void failedReadLeavesListAsItWas();
    void stuckReadIsStopped();
    void stuckReadInWindow();
    void sizesAreCurrent_data();
    void sizesAreCurrent();
    void typeReadsAskOnce_data();
    void typeReadsAskOnce();
    void remoteLookupsGiveWorkersBack();
    void stoppedMountLeavesVolumes();
    void stoppedVolumeInTheTree();
    void volumesInMountInfo_data();
    void volumesInMountInfo();
    void serverSideChangesSeen();
    void stoppedMountLeavesWindowFree_data();
    void stoppedMountLeavesWindowFree();
    void stoppedMountLeavesDropAndSaveFree_data();
    void stoppedMountLeavesDropAndSaveFree();
    void stoppedMountLeavesWatchStartFree_data();
    void stoppedMountLeavesWatchStartFree();
    void stoppedMountOnTheDesktopLeavesStartFree_data();
    void stoppedMountOnTheDesktopLeavesStartFree();
    void desktopOnAStoppedMount();
    void stoppedMountLeavesRenameFree_data();
    void stoppedMountLeavesRenameFree();
    void stoppedMountKeepsFewThreads_data();
    void stoppedMountKeepsFewThreads();
    void stoppedMountToldApart();
    void stoppedMountDropsTheOldestWaiting_data();
    void stoppedMountDropsTheOldestWaiting();

private:
    // Starts fs with options, or skips the test saying why it cannot be.
    static bool started(SlowFs &fs, const QStringList &options)
    {
        if (fs.start(options))
            return true;
        QTest::qSkip(qPrintable(QStringLiteral("no FUSE mount here: ") + fs.whyNot()), __FILE__, __LINE__);
        return false;
    }
};

// 300 files, 20 folders and 10 links to files: more than one buffer of the
// kernel's folder read (a page), so that a failure can fall between reads.
void TestSlowDisk::readFailsPartway_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<EntryKind>("kind");
    QTest::addColumn<bool>("fails");

    const int entries = 330;
    for (const bool types : {true, false}) {
        const QStringList typed = types ? QStringList{} : QStringList{QStringLiteral("--no-types")};
        const char *how = types ? "typed" : "untyped";
        for (const EntryKind kind : {EntryKind::File, EntryKind::Folder, EntryKind::Any}) {
            const char *what = kind == EntryKind::File ? "files" : kind == EntryKind::Folder ? "folders" : "any";
            for (const int after : {0, 1, 150, entries - 1}) {
                QTest::addRow("%s, %s, EIO after %d", how, what, after)
                    << typed + QStringList{QStringLiteral("--fail-after"), QString::number(after)} << kind << true;
            }
            QTest::addRow("%s, %s, EIO after the last", how, what)
                << typed + QStringList{QStringLiteral("--fail-after"), QString::number(entries)} << kind << false;
            QTest::addRow("%s, %s, server ends at entry 100", how, what)
                << typed + QStringList{QStringLiteral("--die-at"), QStringLiteral("entry:100")} << kind << true;
        }
    }
}

void TestSlowDisk::readFailsPartway()
{
    QFETCH(QStringList, options);
    QFETCH(EntryKind, kind);
    QFETCH(bool, fails);

    SlowFs fs;
    for (int i = 0; i < 300; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("file-%1").arg(i, 3, 10, QChar(u'0'))));
    for (int i = 0; i < 20; ++i)
        QVERIFY(fs.source().makeDir(QStringLiteral("dir-%1").arg(i)));
    for (int i = 0; i < 10; ++i)
        QVERIFY(QFile::link(QStringLiteral("file-%1").arg(i, 3, 10, QChar(u'0')),
                            fs.source().file(QStringLiteral("link-%1").arg(i))));
    if (!started(fs, options))
        return;

    const Read local = readAll(fs.source().path(), kind);
    QVERIFY(local.error.isEmpty());
    const Read read = readAll(fs.path(), kind);
    if (fails) {
        QCOMPARE(read.error, texts::cannotReadFolder(fs.path()));
    } else {
        QCOMPARE(read.error, QString());
        QCOMPARE(read.names, local.names);
    }
}

// What stands on the folder walk: the file list's names and the tree's
// subfolders fail alike; the save dialog's size check does not start there.
void TestSlowDisk::listingsFail()
{
    SlowFs fs;
    for (int i = 0; i < 50; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("f%1").arg(i)));
    QVERIFY(fs.source().makeDir(QStringLiteral("sub")));
    if (!started(fs, {QStringLiteral("--fail-after"), QStringLiteral("10")}))
        return;
    const QString why = texts::cannotReadFolder(fs.path());
    QVERIFY_THROWS_EXCEPTION(core::Error, platform::listFiles(fs.path(), {QStringLiteral("*")}));
    try {
        platform::listFolders(fs.path());
        QFAIL("a partial read of folders passed for whole");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), why);
    }
    QVERIFY(platform::holdsMoreThan(fs.path(), 1000));
}

// A file grown on the server while the kernel still holds its old
// attributes (kept for a minute here): each way of looking up a size
// gives the new one.
void TestSlowDisk::sizesAreCurrent_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("batched lookup") << QStringLiteral("batched");
    QTest::newRow("plain lookup") << QStringLiteral("plain");
    QTest::newRow("one file's size") << QStringLiteral("file");
}

void TestSlowDisk::sizesAreCurrent()
{
    QFETCH(QString, how);

    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("growing"), QByteArray(1000, 'a')));
    if (!started(fs, {QStringLiteral("--attr-timeout"), QStringLiteral("60")}))
        return;
    platform::EntryLookup::forcePlainCalls(how == u"plain");
    const auto backOn = qScopeGuard([] { platform::EntryLookup::forcePlainCalls(false); });
    const auto size = [&]() -> quint64 {
        if (how == u"file")
            return platform::FileSizeReader(fs.path()).fileSize("growing");
        platform::EntryLookup lookup(fs.path());
        if (lookup.batched() != (how == u"batched"))
            qWarning("the ring is not there: both ways are the plain one");
        quint64 got = 0;
        lookup.lookUp(
            1, [](std::size_t) { return "growing"; },
            [&](std::size_t, const platform::EntryInfo &info) { got = info.size; });
        return got;
    };
    // The kernel takes the attributes in, as any look at the file does.
    QCOMPARE(QFileInfo(fs.file(QStringLiteral("growing"))).size(), 1000);
    QCOMPARE(size(), quint64(1000));
    QFile grow(fs.source().file(QStringLiteral("growing")));
    QVERIFY(grow.open(QIODevice::Append));
    QCOMPARE(grow.write(QByteArray(7000, 'b')), 7000);
    grow.close();
    QCOMPARE(size(), quint64(8000));
}

// A read of untyped entries (the file list's, the tree's) wants types
// alone: one request to the server a name, its lookup, and no attributes
// asked anew, also where sizes would be.
void TestSlowDisk::typeReadsAskOnce_data()
{
    QTest::addColumn<EntryKind>("kind");
    QTest::addColumn<bool>("plain");
    for (const bool plain : {false, true}) {
        const char *how = plain ? "plain" : "batched";
        QTest::addRow("files, %s", how) << EntryKind::File << plain;
        QTest::addRow("folders, %s", how) << EntryKind::Folder << plain;
    }
}

void TestSlowDisk::typeReadsAskOnce()
{
    QFETCH(EntryKind, kind);
    QFETCH(bool, plain);

    constexpr int Files = 200, Folders = 40;
    SlowFs fs;
    for (int i = 0; i < Files; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("f%1").arg(i)));
    for (int i = 0; i < Folders; ++i)
        QVERIFY(fs.source().makeDir(QStringLiteral("d%1").arg(i)));
    if (!started(fs, {QStringLiteral("--no-types")}))
        return;
    QVERIFY2(fs.requests().lookups >= 0, "the server does not tell its requests");
    platform::EntryLookup::forcePlainCalls(plain);
    const auto backOn = qScopeGuard([] { platform::EntryLookup::forcePlainCalls(false); });

    const SlowFs::Requests before = fs.requests();
    const Read read = readAll(fs.path(), kind);
    const SlowFs::Requests after = fs.requests();
    QCOMPARE(read.error, QString());
    QCOMPARE(read.names.size(), kind == EntryKind::File ? Files : Folders);
    QCOMPARE(after.lookups - before.lookups, Files + Folders);
    // The folder's own attributes are asked for as it is opened.
    const long getattrs = after.getattrs - before.getattrs;
    QVERIFY2(getattrs < 10, qPrintable(QStringLiteral("%1 attribute requests for %2 names").arg(getattrs).arg(Files + Folders)));
}

// A FUSE daemon stopped while mounted answers nothing, and any call that
// asks it waits for good: the volumes of the folder tree's computer are
// read without asking any of them.
// A remote folder's lookups have more of io_uring's workers than a
// processor count gives, but the limit is the thread's: once they are done,
// the thread's next lookups (of a local folder, say) have as many as before.
void TestSlowDisk::remoteLookupsGiveWorkersBack()
{
    SlowFs fs;
    std::vector<QByteArray> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("f" + QByteArray::number(i));
        QVERIFY(fs.source().makeFile(QString::fromLatin1(names.back())));
    }
    if (!started(fs, {QStringLiteral("--no-types")}))
        return;
    const unsigned before = ringWorkers();
    if (before == 0)
        QSKIP("io_uring does not tell its workers here");
    unsigned during = 0;
    int files = 0;
    {
        const platform::EntryLookup lookup(fs.path());
        if (!lookup.batched())
            QSKIP("io_uring is refused here");
        during = ringWorkers();
        lookup.lookUp(
            names.size(), [&](std::size_t i) { return names[i].constData(); },
            [&](std::size_t, const platform::EntryInfo &info) { files += info.type == platform::EntryInfo::Type::File; });
    }
    QCOMPARE(files, int(names.size()));
    QVERIFY2(during > before, qPrintable(QStringLiteral("%1 workers, as before").arg(during)));
    QCOMPARE(ringWorkers(), before);
}

void TestSlowDisk::stoppedMountLeavesVolumes()
{
    SlowFs fs;
    if (!started(fs, {}))
        return;
    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    const QByteArray volumes = answerWithin(20000, [] {
        QByteArray out;
        for (const platform::Volume &v : platform::systemRoots().volumes())
            out += v.path.toUtf8() + ';';
        return out;
    });
    QVERIFY2(volumes != "hung", "reading the volumes waits on the stopped mount");
    QVERIFY2(volumes.startsWith("/;"), volumes.constData());
    QVERIFY(!volumes.contains(QFile::encodeName(fs.path())));
    fs.resume();
}

// The computer's node in the folder tree opens, and shows a volume whose
// server is stopped, with its expand button, without a look at it.
void TestSlowDisk::stoppedVolumeInTheTree()
{
    SlowFs fs;
    TestDir roots;
    QVERIFY(roots.makeDir(QStringLiteral("desk")) && roots.makeDir(QStringLiteral("home")));
    if (!started(fs, {}))
        return;
    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    const QByteArray shown = answerWithin(20000, [&] {
        navigation::FolderModel model(navigation::FolderModel::Roots{
            .desktop = roots.file(QStringLiteral("desk")),
            .desktopName = QStringLiteral("Desktop"),
            .home = roots.file(QStringLiteral("home")),
            .volumes = [&] { return std::vector<platform::Volume>{{QStringLiteral("Stopped"), fs.path()}}; }});
        const QModelIndex desktop = model.rootIndex();
        model.fetchMore(desktop);
        QModelIndex computer;
        for (int r = 0; r < model.rowCount(desktop); ++r) {
            if (model.isVirtual(model.index(r, 0, desktop)))
                computer = model.index(r, 0, desktop);
        }
        model.fetchMore(computer);
        QByteArray out;
        for (int r = 0; r < model.rowCount(computer); ++r) {
            const QModelIndex volume = model.index(r, 0, computer);
            out += volume.data(Qt::DisplayRole).toString().toUtf8() + (model.hasChildren(volume) ? "+" : "-") + ';';
        }
        return out;
    });
    QCOMPARE(shown, QByteArray("Stopped+;"));
    fs.resume();
}

// The volumes among the kernel's mounts, read from its text alone.
void TestSlowDisk::volumesInMountInfo_data()
{
    QTest::addColumn<QByteArray>("mountInfo");
    QTest::addColumn<QString>("volumes");

    const QByteArray root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    QTest::newRow("the root alone") << root << QString();
    QTest::newRow("a stick, labelled") << root + "40 22 8:17 / /media/u/stick rw shared:5 - vfat /dev/sdb1 rw\n"
                                       << QStringLiteral("STICK=/media/u/stick");
    QTest::newRow("a space, a tab, a backslash")
        << root + "40 22 8:18 / /media/a\\040b\\011c\\134d rw - ext4 /dev/sdb2 rw\n"
        << QStringLiteral("/media/a b\tc\\d=/media/a b\tc\\d");
    QTest::newRow("no optional fields, no newline at the end")
        << root + "40 22 8:18 / /mnt/x rw - ext4 /dev/sdb2 rw" << QStringLiteral("/mnt/x=/mnt/x");
    QTest::newRow("system's own, network, FUSE, a bind of a subfolder")
        << root + "23 22 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
                  "24 22 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
                  "25 22 0:30 / /mnt/nfs rw - nfs4 server:/export rw\n"
                  "26 22 0:44 / /mnt/fuse rw - fuse.sshfs u@h:/ rw\n"
                  "27 22 8:1 /home/u/data /srv/data rw - ext4 /dev/sda1 rw\n"
        << QString();
    QTest::newRow("a mount over another hides it")
        << root + "40 22 8:17 / /mnt/x rw - ext4 /dev/sdb1 rw\n41 40 0:50 / /mnt/x rw - tmpfs tmpfs rw\n"
        << QString();
    QTest::newRow("broken lines") << root + "40 22 8:17 / /mnt/x rw\n\n41 - ext4\n" << QString();
}

void TestSlowDisk::volumesInMountInfo()
{
    QFETCH(QByteArray, mountInfo);
    QFETCH(QString, volumes);

    const QHash<QString, QString> labels{{QStringLiteral("/dev/sdb1"), QStringLiteral("STICK")}};
    QStringList got;
    for (const platform::Volume &v : platform::volumesInMountInfo(mountInfo, labels))
        got << v.name + u'=' + v.path;
    QCOMPARE(got.join(u';'), volumes);
}

// inotify sees what this kernel does on a mount, never what the server
// does: a change made behind the FUSE mount reaches the watcher by its looks
// at the folder.
void TestSlowDisk::serverSideChangesSeen()
{
    SlowFs fs;
    if (!started(fs, {}))
        return;
    platform::FolderWatcher watcher;
    watcher.setPollInterval(50);
    QSignalSpy changed(&watcher, &platform::FolderWatcher::changed);
    QSignalSpy started(&watcher, &platform::FolderWatcher::started);
    watcher.watch(fs.path());
    QVERIFY(started.wait(10000));
    QVERIFY(fs.source().makeFile(QStringLiteral("made on the server")));
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.first().at(1).toBool(), true);
}

void TestSlowDisk::failedReadLeavesListAsItWas_data()
{
    QTest::addColumn<bool>("tree"); // the tree's expansion, else the file list
    QTest::newRow("the file list") << false;
    QTest::newRow("a node of the tree") << true;
}

// A read that fails on its thread partway is shown as its error, never as a
// whole folder: the list as it was before it, the node unread.
void TestSlowDisk::failedReadLeavesListAsItWas()
{
    QFETCH(bool, tree);
    SlowFs fs;
    for (int i = 0; i < 50; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("f%1").arg(i)));
    for (int i = 0; i < 50; ++i)
        QVERIFY(fs.source().makeDir(QStringLiteral("d%1").arg(i)));
    if (!started(fs, {QStringLiteral("--fail-after"), QStringLiteral("10")}))
        return;
    TestDir before;
    QVERIFY(before.makeFile(QStringLiteral("kept.txt")));
    QVERIFY(QFile::link(fs.path(), before.file(QStringLiteral("mount"))));
    std::exception_ptr error;
    if (tree) {
        navigation::FolderModel model(navigation::FolderModel::Roots{before.path(), QStringLiteral("Desktop"), before.path(), {}});
        model.load(model.rootIndex());
        QModelIndex mount;
        for (int r = 0; r < model.rowCount(model.rootIndex()); ++r) {
            if (model.index(r, 0, model.rootIndex()).data().toString() == u"mount")
                mount = model.index(r, 0, model.rootIndex());
        }
        QVERIFY(mount.isValid());
        connect(&model, &navigation::FolderModel::loadFailed, this, [&](const std::exception_ptr &e) { error = e; });
        QSignalSpy done(&model, &navigation::FolderModel::loadsFinished);
        model.loadInBackground(mount);
        QVERIFY(done.wait(20000));
        QVERIFY(!model.isLoaded(mount));
        QCOMPARE(model.rowCount(mount), 0);
    } else {
        navigation::FileListModel model(before.path());
        QSignalSpy end(&model, &navigation::FileListModel::readFinished);
        QVERIFY(end.wait(20000));
        connect(&model, &navigation::FileListModel::readFailed, this, [&](const std::exception_ptr &e) { error = e; });
        model.setDirectory(fs.path());
        QVERIFY(end.wait(20000));
        QCOMPARE(model.lastReadEnd(), navigation::FileListModel::ReadEnd::Failed);
        QCOMPARE(model.directory(), before.path());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data().toString(), "kept.txt");
    }
    QVERIFY(error);
    try {
        std::rethrow_exception(error);
    } catch (const core::Error &e) {
        // The tree names the folder by the path it reached it on.
        QCOMPARE(e.message(), texts::cannotReadFolder(tree ? before.file(QStringLiteral("mount")) : fs.path()));
    }
}

// A read stuck in the kernel on a stopped server is stopped at once: the
// list is as it was, and the thread's late answer, once the server goes
// on, changes nothing.
void TestSlowDisk::stuckReadIsStopped()
{
    SlowFs fs;
    for (int i = 0; i < 300; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("f%1").arg(i)));
    if (!started(fs, {QStringLiteral("--stop-at"), QStringLiteral("entry:150")}))
        return;
    TestDir before;
    QVERIFY(before.makeFile(QStringLiteral("kept.txt")));
    navigation::FileListModel model(before.path());
    QSignalSpy end(&model, &navigation::FileListModel::readFinished);
    QVERIFY(end.wait(20000));
    model.setDirectory(fs.path());
    QTRY_VERIFY_WITH_TIMEOUT(fs.isStopped(), 20000);
    QVERIFY(model.isReading());
    model.cancelRead();
    QCOMPARE(model.lastReadEnd(), navigation::FileListModel::ReadEnd::Stopped);
    QCOMPARE(model.directory(), before.path());
    QCOMPARE(model.rowCount(), 1);
    fs.resume();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(end.size(), 2);
}

// In the window, a read that hangs shows its progress while the window
// stays free, and Escape gives the list back as it was.
void TestSlowDisk::stuckReadInWindow()
{
    SlowFs fs;
    for (int i = 0; i < 300; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("f%1").arg(i)));
    if (!started(fs, {QStringLiteral("--stop-at"), QStringLiteral("entry:150")}))
        return;
    // Whatever fails below, the read stuck in the kernel may end.
    const auto resume = qScopeGuard([&] { fs.resume(); });
    QVERIFY(openWindow());
    auto *files = child<navigation::FileListBox>("flbFiles");
    auto *bar = child<QProgressBar>("pbJob");
    auto *path = child<QLineEdit>("txtPath");
    const QString before = files->directory();
    const int shown = files->model()->rowCount();
    QVERIFY(!bar->isVisible());
    path->setText(fs.path());
    QTest::mouseClick(child<QAbstractButton>("cmdOp"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(fs.isStopped(), 20000);
    QTRY_VERIFY(bar->isVisible());
    // Nothing waits for the read: the next folder may be chosen meanwhile.
    QVERIFY(!m_window->jobRunning());
    QVERIFY(path->isEnabled() && child<QWidget>("trvPath")->isEnabled() && child<QWidget>("cmdGo")->isEnabled());
    path->setFocus();
    QTest::keyClick(path, Qt::Key_Escape);
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(files->directory(), before);
    QCOMPARE(files->model()->rowCount(), shown);
    fs.resume();
    closeWindow();
    QThreadPool::globalInstance()->waitForDone();
}

void TestSlowDisk::stoppedMountLeavesWindowFree_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("stopped"); // by Escape, while the server is stopped
    for (const bool stopped : {false, true}) {
        const char *how = stopped ? ", Escape" : "";
        QTest::addRow("a click on its node%s", how) << "click" << stopped;
        QTest::addRow("its path typed, Enter%s", how) << "folder" << stopped;
        QTest::addRow("its node expanded%s", how) << "expand" << stopped;
        QTest::addRow("a file in it typed, Enter%s", how) << "file" << stopped;
    }
}

// Whatever the user does with a folder whose server is stopped, the window's
// own thread never waits on it: a zero timer keeps its turns coming, never
// more than 100 ms apart, and once the server goes on the window shows what
// was asked for. The wait shows on the job bar, and Escape ends it: the late
// answer then changes nothing.
void TestSlowDisk::stoppedMountLeavesWindowFree()
{
    QFETCH(QString, action);
    QFETCH(bool, stopped);
    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("inner/a.txt")) && fs.source().makeFile(QStringLiteral("inner/b.txt")));
    QVERIFY(fs.source().makeDir(QStringLiteral("inner/deeper")));
    if (!started(fs, {}))
        return;
    // The mount on the Desktop, where the tree shows it.
    TestDir home;
    QVERIFY(home.makeDir(QStringLiteral("Desktop")));
    QVERIFY(QFile::link(fs.path(), home.file(QStringLiteral("Desktop/mount"))));
    const HomeAt homeAt(home.path());
    const Watchdog watchdog(fs);

    QVERIFY(openWindow());
    auto *tree = child<navigation::FolderTree>("trvPath");
    auto *files = child<navigation::FileListBox>("flbFiles");
    auto *path = child<QLineEdit>("txtPath");
    navigation::FolderModel *model = tree->folders();
    const auto childNamed = [model](const QModelIndex &parent, const QString &name) {
        return nodeNamed(*model, parent, name);
    };
    // The mount's node read while the server answers; "inner" below it not.
    const QModelIndex mount = childNamed(model->rootIndex(), QStringLiteral("mount"));
    QVERIFY(mount.isValid());
    tree->expand(mount);
    QTRY_VERIFY(model->isLoaded(mount) && !model->isLoading());
    const QPersistentModelIndex inner = childNamed(mount, QStringLiteral("inner"));
    QVERIFY(inner.isValid());
    tree->scrollTo(inner);
    QTRY_VERIFY(model->hasChildren(inner));
    const QString before = files->directory();
    const QString innerPath = QDir(fs.path()).filePath(QStringLiteral("inner"));

    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    Turns turns(this);
    QElapsedTimer took;
    took.start();
    const QRect at = tree->visualRect(inner);
    if (action == u"click") {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at.center());
    } else if (action == u"expand") {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(at.left() - tree->indentation() / 2, at.center().y()));
    } else {
        // By the link on the Desktop, so that the tree has a node for it.
        const QString typed = home.file(QStringLiteral("Desktop/mount/inner"));
        path->setText(action == u"file" ? typed + QStringLiteral("/a.txt") : typed);
        QTest::keyClick(path, Qt::Key_Return);
    }
    QVERIFY2(took.elapsed() < 100, qPrintable(QStringLiteral("the action took %1 ms").arg(took.elapsed())));
    // Past the watch's look at a network folder, every 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(turns.count > 1000 && took.elapsed() > 2500, 10000);
    QVERIFY2(turns.longest < 100, qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longest)));
    QVERIFY(fs.isStopped());
    // Nothing shown as done before it is.
    QCOMPARE(files->directory(), before);
    const QString treeBefore = tree->path();
    auto *bar = child<QProgressBar>("pbJob");
    QVERIFY(bar->isVisible());

    if (stopped) {
        QTest::keyClick(tree, Qt::Key_Escape);
        QTRY_VERIFY(!bar->isVisible());
        fs.resume();
        turns.stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(files->directory(), before);
        QVERIFY(!tree->isExpanded(inner) && !model->isLoaded(inner));
        QVERIFY(!files->isReading() && !model->isLoading());
        if (action != u"click") // a click selects the node, whose folder the list then never reaches
            QCOMPARE(tree->path(), treeBefore);
        QVERIFY(m_box.shown.isEmpty());
        return;
    }
    fs.resume();
    turns.stop();
    if (action == u"expand") {
        QTRY_VERIFY_WITH_TIMEOUT(childNamed(inner, QStringLiteral("deeper")).isValid(), 20000);
        QVERIFY(tree->isExpanded(inner));
        QCOMPARE(files->directory(), before);
        return;
    }
    QVERIFY(listRead());
    QTRY_COMPARE_WITH_TIMEOUT(files->directory(), innerPath, 20000);
    QVERIFY(listRead());
    QCOMPARE(files->model()->rowCount(), 2);
    QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
    QCOMPARE(tree->path(), home.file(QStringLiteral("Desktop/mount/inner")));
    if (action == u"click")
        QCOMPARE(path->text(), innerPath);
    if (action == u"file")
        QCOMPARE(files->selectedFilePath(), QDir(innerPath).filePath(QStringLiteral("a.txt")));
}

void TestSlowDisk::stoppedMountLeavesDropAndSaveFree_data()
{
    QTest::addColumn<QString>("action");
    // By Escape, or for a drop by a path typed, while the server is stopped.
    QTest::addColumn<bool>("stopped");
    QTest::addRow("a folder in it dropped") << "drop" << false;
    QTest::addRow("a folder in it dropped, then a path typed") << "drop" << true;
    QTest::addRow("a save to a new file in it") << "save" << false;
    QTest::addRow("a save over a file in it") << "replace" << false;
    QTest::addRow("a save to a new file in it, Escape") << "save" << true;
    QTest::addRow("the save dialog, the last save's folder in it") << "dialog" << false;
}

// A drop and a save look at the disk before they do anything: with the
// server stopped the window's turns keep coming, and once it goes on the
// drop opens its folder, the save asks and writes; the save dialog starts
// elsewhere than a folder that does not answer.
void TestSlowDisk::stoppedMountLeavesDropAndSaveFree()
{
    QFETCH(QString, action);
    QFETCH(bool, stopped);
    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("inner/a.txt"))
            && fs.source().makeFile(QStringLiteral("inner/old.txt"), "old"));
    if (!started(fs, {QStringLiteral("--writable")}))
        return;
    // A home of no documents folder, where the dialog falls back to.
    TestDir home;
    const HomeAt homeAt(home.path());
    const Watchdog watchdog(fs);

    QVERIFY(openWindow());
    testing::setText(*pane(), "line\r\n");
    auto *path = child<QLineEdit>("txtPath");
    auto *files = child<navigation::FileListBox>("flbFiles");
    const QString inner = QDir(fs.path()).filePath(QStringLiteral("inner"));
    const QString name = action == u"replace" ? QStringLiteral("old.txt") : QStringLiteral("new.txt");
    const QString target = QDir(inner).filePath(name);
    const auto written = [&](const QString &file) {
        QFile f(fs.source().file(QStringLiteral("inner/") + file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("none");
    };
    if (action == u"dialog") {
        // Saved there while the server answers: the next save starts there.
        m_dialog.replies.append(target);
        click("cmdSave");
        QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
        QCOMPARE(written(name), QByteArray("line\r\n"));
    }
    const QString pathBefore = path->text();
    const QString listBefore = files->directory();

    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    Turns turns(this);
    QElapsedTimer took;
    took.start();
    QMimeData dropped;
    if (action == u"drop") {
        dropped.setUrls({QUrl::fromLocalFile(inner)});
        const QPoint at = m_window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QVERIFY(enter.isAccepted() && move.isAccepted() && drop.isAccepted());
    } else {
        if (action == u"dialog")
            m_dialog.replies.emplaceBack(); // cancelled
        else
            m_dialog.replies.append(target);
        m_box.answers.append(MessageBox::Answer::Yes);
        QTest::mouseClick(child<QPushButton>("cmdSave"), Qt::LeftButton);
    }
    QVERIFY2(took.elapsed() < 100, qPrintable(QStringLiteral("the action took %1 ms").arg(took.elapsed())));
    if (action == u"dialog") {
        // Up to a second per folder it looks at.
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog.startFolders.size(), 2, 10000);
        QTRY_VERIFY(!m_window->jobRunning());
        // Where a first save starts, with the mount left out.
        QCOMPARE(m_dialog.startFolders.at(1), m_dialog.startFolders.at(0));
        QCOMPARE(m_dialog.initialNames.at(1), target);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(turns.count > 1000 && took.elapsed() > 1500, 10000);
    }
    QVERIFY2(turns.longest < 100, qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longest)));
    QVERIFY(fs.isStopped());
    // Nothing asked or done before the disk answers.
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(path->text(), pathBefore);
    QCOMPARE(files->directory(), listBefore);
    if (action == u"save" || action == u"replace") {
        QVERIFY(m_window->jobRunning());
        QVERIFY(child<QProgressBar>("pbJob")->isVisible());
    }

    if (stopped && action == u"drop") {
        // The typed path replaces the drop whose disk has not answered.
        path->setText(home.path());
        QTest::keyClick(path, Qt::Key_Return);
        QTRY_COMPARE(files->directory(), home.path());
        fs.resume();
        turns.stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(path->text(), home.path());
        QCOMPARE(files->directory(), home.path());
        QVERIFY(m_box.shown.isEmpty());
        return;
    }
    if (stopped) {
        QTest::keyClick(pane(), Qt::Key_Escape);
        QTRY_VERIFY(!m_window->jobRunning());
        fs.resume();
        turns.stop();
        // A save after it is whole; the stopped one's late answer writes and
        // asks nothing.
        m_dialog.replies.append(QDir(inner).filePath(QStringLiteral("after.txt")));
        click("cmdSave");
        QCOMPARE(written(QStringLiteral("after.txt")), QByteArray("line\r\n"));
        QCoreApplication::processEvents();
        QCOMPARE(written(name), QByteArray("none"));
        QVERIFY(m_box.shown.isEmpty());
        return;
    }
    fs.resume();
    turns.stop();
    if (action == u"drop") {
        QTRY_COMPARE_WITH_TIMEOUT(path->text(), QDir::toNativeSeparators(inner + u'/'), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(files->directory(), inner, 20000);
        QVERIFY(listRead());
        QCOMPARE(files->model()->rowCount(), 2);
    } else if (action == u"dialog") {
        // The mount's folder is where the next save starts again.
        m_dialog.replies.emplaceBack();
        click("cmdSave");
        QCOMPARE(m_dialog.startFolders.last(), inner);
    } else {
        waitForJobs();
        QCOMPARE(written(name), QByteArray("line\r\n"));
        if (action == u"replace") {
            QCOMPARE(m_box.shown.size(), 1);
            QCOMPARE(m_box.shown.at(0).text, texts::replaceExistingFile());
            return;
        }
    }
    QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
}

void TestSlowDisk::stoppedMountLeavesWatchStartFree_data()
{
    QTest::addColumn<bool>("leave"); // another folder chosen while the start waits
    QTest::newRow("the server goes on") << false;
    QTest::newRow("another folder chosen meanwhile") << true;
}

// The watch of a folder begins once the folder has answered; a server that
// stops just then keeps the start waiting in the kernel, never the window.
// Once the server goes on, the watch brings in what the server made
// meanwhile and sees what is made on the mount after; a start for a folder
// the user has left goes with its inotify instance.
void TestSlowDisk::stoppedMountLeavesWatchStartFree()
{
    QFETCH(bool, leave);
    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("inner/a.txt")) && fs.source().makeDir(QStringLiteral("inner/old")));
    if (!started(fs, {QStringLiteral("--writable")}))
        return;
    TestDir home;
    QVERIFY(home.makeDir(QStringLiteral("Desktop/local/sub")));
    QVERIFY(QFile::link(fs.path(), home.file(QStringLiteral("Desktop/mount"))));
    const HomeAt homeAt(home.path());
    const Watchdog watchdog(fs);

    QVERIFY(openWindow());
    auto *tree = child<navigation::FolderTree>("trvPath");
    auto *files = child<navigation::FileListBox>("flbFiles");
    navigation::FolderModel *model = tree->folders();
    const auto childNamed = [model](const QModelIndex &parent, const QString &name) {
        return nodeNamed(*model, parent, name);
    };
    const QModelIndex mount = childNamed(model->rootIndex(), QStringLiteral("mount"));
    const QPersistentModelIndex local = childNamed(model->rootIndex(), QStringLiteral("local"));
    QVERIFY(mount.isValid() && local.isValid());
    tree->expand(mount);
    QTRY_VERIFY(model->isLoaded(mount) && !model->isLoading());
    const QPersistentModelIndex inner = childNamed(mount, QStringLiteral("inner"));
    QVERIFY(inner.isValid());
    // Both read, so that what is made in them shows below their nodes;
    // each has a subfolder, so that its arrow, once guessed, lets it expand.
    for (const QPersistentModelIndex &node : {inner, local}) {
        tree->scrollTo(node);
        QTRY_VERIFY(model->hasChildren(node));
        tree->expand(node);
        QTRY_VERIFY(model->isLoaded(node) && !model->isLoading());
    }
    tree->scrollTo(inner);
    auto *watcher = tree->findChild<platform::FolderWatcher *>();
    QVERIFY(watcher);
    QSignalSpy watchStarted(watcher, &platform::FolderWatcher::started);
    const int instances = inotifyInstances();
    const QString innerPath = QDir(fs.path()).filePath(QStringLiteral("inner"));

    Turns turns(this);
    QElapsedTimer took;
    took.start();
    HeldWatchStart held(QStringLiteral("/inner"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(inner).center());
    QVERIFY2(took.elapsed() < 100, qPrintable(QStringLiteral("the click took %1 ms").arg(took.elapsed())));
    QTRY_VERIFY(held.reached());
    // The folder has answered: its list is read.
    QTRY_COMPARE(files->directory(), innerPath);
    QVERIFY(listRead());
    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    // Made on the server while the watch has not begun.
    QVERIFY(fs.source().makeDir(QStringLiteral("inner/made meanwhile")));
    took.restart();
    held.release();
    if (leave) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(local).center());
        QTRY_COMPARE(watchStarted.size(), 1);
        QCOMPARE(watcher->folder(), model->folder(local));
    }
    QTRY_VERIFY_WITH_TIMEOUT(turns.count > 1000 && took.elapsed() > 1500, 10000);
    QVERIFY2(turns.longest < 100, qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longest)));
    QVERIFY(fs.isStopped());
    // The start waits on the server.
    QCOMPARE(watchStarted.size(), leave ? 1 : 0);
    fs.resume();
    turns.stop();

    if (leave) {
        QTRY_COMPARE(inotifyInstances(), instances);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(watchStarted.size(), 1);
        QCOMPARE(watcher->folder(), model->folder(local));
        // The local folder's watch is the one that sees.
        QVERIFY(home.makeDir(QStringLiteral("Desktop/local/made after")));
        QTRY_VERIFY(childNamed(local, QStringLiteral("made after")).isValid());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(watchStarted.size(), 1, 20000);
    QTRY_VERIFY(childNamed(inner, QStringLiteral("made meanwhile")).isValid());
    // A folder's new name given on the mount (the server makes none).
    QVERIFY(QDir(innerPath).rename(QStringLiteral("old"), QStringLiteral("renamed after")));
    QTRY_VERIFY(childNamed(inner, QStringLiteral("renamed after")).isValid());
    QCOMPARE(inotifyInstances(), instances);
}

void TestSlowDisk::stoppedMountOnTheDesktopLeavesStartFree_data()
{
    QTest::addColumn<QString>("meanwhile"); // while the server is stopped
    QTest::newRow("a folder made on the Desktop") << "made";
    QTest::newRow("Escape, then a click on the Desktop") << "escape";
    QTest::newRow("home expanded") << "expand";
    QTest::newRow("a folder in home typed, Enter") << "typed";
}

// A link on the Desktop into a mount whose server is stopped: the window is
// made at once and its turns keep coming; the Desktop shows open and
// selected with its own rows, and the user may go elsewhere meanwhile. Once
// the server goes on, the Desktop's folders join it, the link's among them,
// and one the watch saw made meanwhile; after Escape they come when the
// user turns to the Desktop again.
void TestSlowDisk::stoppedMountOnTheDesktopLeavesStartFree()
{
    QFETCH(QString, meanwhile);
    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("inner/a.txt")));
    if (!started(fs, {}))
        return;
    TestDir home;
    QVERIFY(home.makeDir(QStringLiteral("Desktop/local")) && home.makeDir(QStringLiteral("docs")));
    QVERIFY(QFile::link(QDir(fs.path()).filePath(QStringLiteral("inner")), home.file(QStringLiteral("Desktop/mount"))));
    const HomeAt homeAt(home.path());
    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    const Watchdog watchdog(fs);

    // As openWindow makes it, but timed, and not waiting for the list's read.
    m_box = FakeMessageBox();
    m_dialog = FakeSaveDialog();
    Turns turns(this);
    QElapsedTimer took;
    took.start();
    m_window = std::make_unique<TfrmMain>(Services{&m_box, &m_dialog});
    const qint64 made = took.elapsed();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY2(made < 1000 && took.elapsed() < 2000,
             qPrintable(QStringLiteral("made in %1 ms, shown in %2 ms").arg(made).arg(took.elapsed())));
    auto *tree = child<navigation::FolderTree>("trvPath");
    navigation::FolderModel *model = tree->folders();
    const QModelIndex desktop = model->rootIndex();
    const auto rows = [&](const QModelIndex &parent) {
        QStringList out;
        for (int r = 0; r < model->rowCount(parent); ++r)
            out << model->index(r, 0, parent).data().toString();
        return out;
    };
    const QStringList own{texts::computerNode(), QFileInfo(home.path()).fileName()};
    QCOMPARE(rows(desktop), own);
    QVERIFY(tree->isExpanded(desktop));
    QCOMPARE(tree->path(), QDir::toNativeSeparators(home.file(QStringLiteral("Desktop"))));
    auto *bar = child<QProgressBar>("pbJob");
    auto *files = child<navigation::FileListBox>("flbFiles");

    const QModelIndex homeNode = model->index(1, 0, desktop);
    if (meanwhile == u"expand") {
        const QRect at = tree->visualRect(homeNode);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(at.left() - tree->indentation() / 2, at.center().y()));
        QTRY_COMPARE(rows(homeNode), (QStringList{QStringLiteral("Desktop"), QStringLiteral("docs")}));
        QVERIFY(tree->isExpanded(homeNode));
    } else if (meanwhile == u"typed") {
        auto *path = child<QLineEdit>("txtPath");
        path->setText(home.file(QStringLiteral("docs")));
        QTest::keyClick(path, Qt::Key_Return);
        QTRY_COMPARE(files->directory(), home.file(QStringLiteral("docs")));
        QCOMPARE(tree->path(), QDir::toNativeSeparators(home.file(QStringLiteral("docs"))));
    } else if (meanwhile == u"made") {
        // After the read has listed the folder, before it is in.
        auto *watcher = tree->findChild<platform::FolderWatcher *>();
        QVERIFY(watcher);
        QCOMPARE(watcher->folder(), home.file(QStringLiteral("Desktop")));
        QSignalSpy changed(watcher, &platform::FolderWatcher::changed);
        QVERIFY(home.makeDir(QStringLiteral("Desktop/made")));
        QVERIFY(changed.wait(10000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(turns.count > 1000 && took.elapsed() > 2500, 10000);
    QVERIFY2(turns.longest < 100, qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longest)));
    QVERIFY(fs.isStopped());
    QCOMPARE(rows(desktop), own);
    // The read waits on the job bar.
    QVERIFY(bar->isVisible());

    QStringList all = own + QStringList{QStringLiteral("local"), QStringLiteral("mount")};
    if (meanwhile == u"made")
        all.insert(own.size() + 1, QStringLiteral("made"));
    if (meanwhile == u"escape") {
        QTest::keyClick(tree, Qt::Key_Escape);
        QTRY_VERIFY(!bar->isVisible());
        fs.resume();
        turns.stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // The stopped read's late answer changes nothing; the Desktop stays open.
        QCOMPARE(rows(desktop), own);
        QVERIFY(tree->isExpanded(desktop) && !model->isLoading());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(desktop).center());
    } else {
        fs.resume();
        turns.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(rows(desktop), all, 20000);
    QVERIFY(tree->isExpanded(desktop));
    QTRY_VERIFY(!bar->isVisible());
    QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
    if (meanwhile == u"expand")
        QCOMPARE(rows(homeNode), (QStringList{QStringLiteral("Desktop"), QStringLiteral("docs")}));
    if (meanwhile == u"typed")
        QCOMPARE(files->directory(), home.file(QStringLiteral("docs")));
    closeWindow();
}

// The desktop folder itself a link into a mount whose server is stopped:
// the roots are found at once, the Desktop on it still, to be read when it
// answers.
void TestSlowDisk::desktopOnAStoppedMount()
{
    SlowFs fs;
    QVERIFY(fs.source().makeDir(QStringLiteral("desk")));
    if (!started(fs, {}))
        return;
    TestDir home;
    QVERIFY(QFile::link(QDir(fs.path()).filePath(QStringLiteral("desk")), home.file(QStringLiteral("Desktop"))));
    const HomeAt homeAt(home.path());
    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    const QByteArray desktop = answerWithin(20000, [] { return platform::systemRoots().desktop.toUtf8(); });
    fs.resume();
    QCOMPARE(desktop, home.file(QStringLiteral("Desktop")).toUtf8());
}

void TestSlowDisk::stoppedMountLeavesRenameFree_data()
{
    QTest::addColumn<QStringList>("options"); // the server's, besides --writable
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("stop"); // Escape or the window's close, while the server is stopped
    QTest::addColumn<QString>("after"); // the folder's name on disk in the end
    QTest::addColumn<bool>("refused");
    const QStringList none;
    const QStringList inRename{QStringLiteral("--stop-at"), QStringLiteral("rename:1")};
    QTest::newRow("answered once the server goes on") << none << "renamed" << "" << "renamed" << false;
    QTest::newRow("the name taken") << none << "taken" << "" << "inner" << true;
    QTest::newRow("refused by the server") << QStringList{QStringLiteral("--deny-renames")} << "renamed" << ""
                                           << "inner" << true;
    QTest::newRow("Escape before the rename is made") << none << "renamed" << "Escape" << "inner" << false;
    QTest::newRow("closed before the rename is made") << none << "renamed" << "close" << "inner" << false;
    QTest::newRow("Escape with the server stopped in the rename") << inRename << "renamed" << "Escape" << "renamed"
                                                                   << false;
    QTest::newRow("stopped in the rename, no Escape") << inRename << "renamed" << "" << "renamed" << false;
}

// A rename in the tree of the selected folder, on a server that stops: the
// editor closes and the window's turns keep coming while the node keeps its
// old name; a slow rename holds the window as a save does and takes no other
// rename in its branch. Once the server goes on, the node, the watch and the
// disk agree, and a refusal shows its box; after Escape a rename not made yet
// is not made, and the late answer of one made shows no box.
void TestSlowDisk::stoppedMountLeavesRenameFree()
{
    QFETCH(QStringList, options);
    QFETCH(QString, newName);
    QFETCH(QString, stop);
    QFETCH(QString, after);
    QFETCH(bool, refused);
    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("inner/a.txt")) && fs.source().makeDir(QStringLiteral("taken")));
    if (!started(fs, QStringList{QStringLiteral("--writable")} + options))
        return;
    TestDir home;
    QVERIFY(home.makeDir(QStringLiteral("Desktop")));
    QVERIFY(QFile::link(fs.path(), home.file(QStringLiteral("Desktop/mount"))));
    const HomeAt homeAt(home.path());
    const Watchdog watchdog(fs);

    QVERIFY(openWindow());
    auto *tree = child<navigation::FolderTree>("trvPath");
    auto *bar = child<QProgressBar>("pbJob");
    auto *watcher = tree->findChild<platform::FolderWatcher *>();
    QVERIFY(watcher);
    navigation::FolderModel *model = tree->folders();
    const auto childNamed = [model](const QModelIndex &parent, const QString &name) {
        return nodeNamed(*model, parent, name);
    };
    const QPersistentModelIndex mount = childNamed(model->rootIndex(), QStringLiteral("mount"));
    QVERIFY(mount.isValid());
    tree->expand(mount);
    QTRY_VERIFY(model->isLoaded(mount) && !model->isLoading());
    const QPersistentModelIndex inner = childNamed(mount, QStringLiteral("inner"));
    const QPersistentModelIndex taken = childNamed(mount, QStringLiteral("taken"));
    QVERIFY(inner.isValid() && taken.isValid());
    // Selected, so that the watch is on the folder renamed.
    tree->scrollTo(inner);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(inner).center());
    QVERIFY(listRead());
    const QString before = model->folder(inner);
    QTRY_COMPARE(watcher->folder(), before);
    tree->edit(inner);
    const QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(tree->indexWidget(inner));
    QVERIFY(editor);
    editor->setText(newName);

    const bool stopsItself = options.contains(QStringLiteral("rename:1"));
    if (!stopsItself) {
        fs.stop();
        QTRY_VERIFY(fs.isStopped());
    }
    Turns turns(this);
    QElapsedTimer took;
    took.start();
    // The editor commits and closes a turn after the key.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editor);
    QVERIFY2(took.elapsed() < 100, qPrintable(QStringLiteral("the editor closed after %1 ms").arg(took.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(fs.isStopped(), 10000);
    // Past the watch's look at a network folder, every 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(turns.count > 1000 && took.elapsed() > 2500, 10000);
    QVERIFY2(turns.longest < 100, qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longest)));
    QVERIFY(fs.isStopped());
    // Nothing shown as done before it is.
    QCOMPARE(inner.data().toString(), QStringLiteral("inner"));
    QCOMPARE(model->folder(inner), before);
    QVERIFY(m_box.shown.isEmpty());
    QVERIFY(bar->isVisible() && m_window->jobRunning());
    QVERIFY(!tree->isEnabled() && !child<QWidget>("cmdGo")->isEnabled());
    // No other rename in the branch, above or below; a sibling may.
    QVERIFY(!tree->canRename(inner) && !tree->canRename(mount));
    QVERIFY(tree->canRename(taken));

    if (stop == u"Escape") {
        QTest::keyClick(pane(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
    } else if (stop == u"close") {
        // Not held as a save is: the window goes at once, the process with it.
        QVERIFY(m_window->close());
    }
    if (!stop.isEmpty()) {
        QVERIFY(!m_window->jobRunning());
        QVERIFY(tree->isEnabled());
        // The rename may still be made: the branch waits for its answer.
        QVERIFY(!tree->canRename(inner));
        QCOMPARE(inner.data().toString(), QStringLiteral("inner"));
    }
    fs.resume();
    turns.stop();
    // Answered: the branch takes renames again.
    QTRY_VERIFY_WITH_TIMEOUT(tree->canRename(inner), 20000);
    QTRY_VERIFY(!m_window->jobRunning());
    QVERIFY(!bar->isVisible() && tree->isEnabled());
    if (stop == u"close")
        QVERIFY(!m_window->isVisible());
    const QString afterPath = before.left(before.lastIndexOf(u'/') + 1) + after;
    QCOMPARE(inner.data().toString(), after);
    QCOMPARE(model->folder(inner), afterPath);
    QTRY_COMPARE(watcher->folder(), afterPath);
    QVERIFY(QFileInfo(fs.source().file(after)).isDir());
    if (after != u"inner")
        QVERIFY(!QFileInfo::exists(fs.source().file(QStringLiteral("inner"))));
    if (refused) {
        QCOMPARE(m_box.shown.size(), 1);
        QCOMPARE(m_box.shown.at(0).text, texts::renameFailed(newName) + u'.');
    } else {
        QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
    }
    // One node for the folder, whatever its late looks found.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(model->rowCount(mount), 2);
    QCOMPARE(childNamed(mount, after), QModelIndex(inner));
}

void TestSlowDisk::stoppedMountKeepsFewThreads_data()
{
    QTest::addColumn<bool>("many");       // clicks on as many folders, or on one again and again
    QTest::addColumn<bool>("local");      // then a click on a folder of the local disk
    QTest::addColumn<bool>("shownThere"); // the list shows a folder of the mount when it stops
    QTest::newRow("50 clicks on one folder") << false << false << false;
    QTest::newRow("50 clicks on one folder, then a local one") << false << true << false;
    QTest::newRow("clicks on 50 folders") << true << false << false;
    QTest::newRow("clicks on 50 folders, then a local one") << true << true << false;
    QTest::newRow("from a folder of the mount: clicks on 50 folders, then a local one") << true << true << true;
}

// A look at a stopped server keeps its thread for good: clicks on its
// folders, however many, leave a few such threads, not one a click. A
// local folder clicked meanwhile shows at once; once the server goes on, the
// last folder asked for shows, and no late answer replaces it.
void TestSlowDisk::stoppedMountKeepsFewThreads()
{
    QFETCH(bool, many);
    QFETCH(bool, local);
    QFETCH(bool, shownThere);
    constexpr int Clicks = 50;
    // Threads left idle by a row go soon, so that the next one's new threads
    // are not hidden among them.
    const int expiry = QThreadPool::globalInstance()->expiryTimeout();
    QThreadPool::globalInstance()->setExpiryTimeout(50);
    const auto restoreExpiry = qScopeGuard([&] { QThreadPool::globalInstance()->setExpiryTimeout(expiry); });
    SlowFs fs;
    for (int i = 0; i <= Clicks; ++i)
        QVERIFY(fs.source().makeFile(QStringLiteral("d%1/f.txt").arg(i, 2, 10, QLatin1Char('0'))));
    if (!started(fs, {}))
        return;
    // Beside the mount, a local folder.
    const HomeWithMount home(fs.path());
    QVERIFY(home.linked());
    QVERIFY(home.dir().makeFile(QStringLiteral("Desktop/local/a.txt"))
            && home.dir().makeFile(QStringLiteral("Desktop/local/b.txt")));
    const Watchdog watchdog(fs);

    QVERIFY(openWindow());
    auto *tree = child<navigation::FolderTree>("trvPath");
    auto *files = child<navigation::FileListBox>("flbFiles");
    navigation::FolderModel *model = tree->folders();
    const auto childNamed = [model](const QModelIndex &parent, const QString &name) {
        return nodeNamed(*model, parent, name);
    };
    const auto clickOn = [&](const QModelIndex &node) {
        tree->scrollTo(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
    };
    const QPersistentModelIndex mount = childNamed(model->rootIndex(), QStringLiteral("mount"));
    const QPersistentModelIndex localNode = childNamed(model->rootIndex(), QStringLiteral("local"));
    QVERIFY(mount.isValid() && localNode.isValid());
    tree->expand(mount);
    QTRY_VERIFY(model->isLoaded(mount) && !model->isLoading());
    QCOMPARE(model->rowCount(mount), Clicks + 1);
    const auto folder = [&](int i) { return QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')); };
    if (shownThere) {
        clickOn(childNamed(mount, folder(0)));
        QTRY_COMPARE(files->directory(), QDir(fs.path()).filePath(folder(0)));
        QVERIFY(listRead());
    }
    const int before = threadCount();

    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    Turns turns(this);
    QString wanted;
    for (int i = 1; i <= Clicks; ++i) {
        const QString name = folder(many ? i : 1);
        clickOn(childNamed(mount, name));
        wanted = QDir(fs.path()).filePath(name);
    }
    // Whatever the clicks start has started.
    QTRY_VERIFY(turns.count > 500);
    const int grown = threadCount() - before;
    QVERIFY2(grown < 10, qPrintable(QStringLiteral("%1 threads more").arg(grown)));
    if (local) {
        clickOn(localNode);
        wanted = home.dir().file(QStringLiteral("Desktop/local"));
        QTRY_COMPARE_WITH_TIMEOUT(files->directory(), wanted, 2000);
        QVERIFY(listRead());
        QCOMPARE(files->model()->rowCount(), 2);
        QVERIFY(fs.isStopped());
    }
    QVERIFY2(turns.longest < 100, qPrintable(QStringLiteral("a turn of %1 ms").arg(turns.longest)));

    fs.resume();
    turns.stop();
    QTRY_COMPARE_WITH_TIMEOUT(files->directory(), wanted, 20000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(listRead());
    QCOMPARE(files->directory(), wanted);
    QCOMPARE(files->model()->rowCount(), local ? 2 : 1);
    QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
}

// The disk a look waits for is told at once with the server stopped, by its
// own path and by a link to it, and apart from the local disk.
void TestSlowDisk::stoppedMountToldApart()
{
    SlowFs fs;
    QVERIFY(fs.source().makeFile(QStringLiteral("inner/a.txt")));
    if (!started(fs, {}))
        return;
    TestDir local;
    QVERIFY(local.makeFile(QStringLiteral("here/a.txt")));
    QVERIFY(QFile::link(fs.path(), local.file(QStringLiteral("mount"))));
    // Seen once while the server answers, as the tree's nodes are.
    QVERIFY(QFileInfo(local.file(QStringLiteral("mount/inner/a.txt"))).isFile());
    const Watchdog watchdog(fs);
    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    const QByteArray disks = answerWithin(2000, [&] {
        QStringList told;
        for (const QString &path : {fs.path(), QDir(fs.path()).filePath(QStringLiteral("inner/a.txt")),
                                    QDir(fs.path()).filePath(QStringLiteral("none/none")),
                                    local.file(QStringLiteral("mount/inner")), local.file(QStringLiteral("here"))})
            told << platform::diskOf(path);
        return told.join(u',').toUtf8();
    });
    const QList<QByteArray> told = disks.split(',');
    QCOMPARE(told.size(), 5);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(told.at(i), told.at(0));
    QVERIFY(!told.at(4).isEmpty() && told.at(4) != told.at(0));
}

void TestSlowDisk::stoppedMountDropsTheOldestWaiting_data()
{
    QTest::addColumn<int>("expanded");
    QTest::addColumn<int>("dropped"); // the oldest waiting ones, after the 4 running
    QTest::addColumn<bool>("watched"); // a watch's look the oldest waiting, before the dropped ones
    QTest::newRow("as many as wait: none dropped") << 4 + 64 << 0 << false;
    QTest::newRow("two more: the two oldest waiting dropped") << 4 + 64 + 2 << 2 << false;
    QTest::newRow("one more, a watch's: the watch's dropped") << 4 + 64 << 0 << true;
}

// Expansions of a stopped server's folders past what its disk keeps
// waiting: the oldest waiting ones are never read and stay unread, to be
// expanded again; once the server goes on, every other one is read. A
// watch whose look was never made begins when it is asked again.
void TestSlowDisk::stoppedMountDropsTheOldestWaiting()
{
    QFETCH(int, expanded);
    QFETCH(int, dropped);
    QFETCH(bool, watched);
    SlowFs fs;
    const auto name = [](int i) { return QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < expanded; ++i)
        QVERIFY(fs.source().makeDir(name(i) + QStringLiteral("/sub")));
    if (!started(fs, {}))
        return;
    TestDir roots;
    QVERIFY(roots.makeDir(QStringLiteral("desk")) && roots.makeDir(QStringLiteral("home")));
    QVERIFY(QFile::link(fs.path(), roots.file(QStringLiteral("desk/mount"))));
    const Watchdog watchdog(fs);
    navigation::FolderModel model(navigation::FolderModel::Roots{.desktop = roots.file(QStringLiteral("desk")),
                                                                 .desktopName = QStringLiteral("Desktop"),
                                                                 .home = roots.file(QStringLiteral("home"))});
    model.load(model.rootIndex());
    const QPersistentModelIndex mount = nodeNamed(model, model.rootIndex(), QStringLiteral("mount"));
    QVERIFY(mount.isValid());
    model.load(mount);
    QCOMPARE(model.rowCount(mount), expanded);
    std::vector<QPersistentModelIndex> folders;
    for (int r = 0; r < expanded; ++r)
        folders.emplace_back(model.index(r, 0, mount));

    platform::FolderWatcher watcher;
    QSignalSpy began(&watcher, &platform::FolderWatcher::started);
    const QString watchedFolder = roots.file(QStringLiteral("desk/mount/") + name(0));

    fs.stop();
    QTRY_VERIFY(fs.isStopped());
    for (int i = 0; i < expanded; ++i) {
        if (watched && i == platform::LookLanes::LooksPerDisk)
            watcher.watch(watchedFolder);
        model.loadInBackground(folders[size_t(i)]);
    }
    const auto droppedOne = [&](int i) {
        return i >= platform::LookLanes::LooksPerDisk && i < platform::LookLanes::LooksPerDisk + dropped;
    };
    if (dropped > 0)
        QTRY_VERIFY(model.canFetchMore(folders[platform::LookLanes::LooksPerDisk + dropped - 1]));
    for (int i = 0; i < expanded; ++i) {
        QVERIFY2(!model.isLoaded(folders[size_t(i)]), qPrintable(name(i)));
        QCOMPARE(model.canFetchMore(folders[size_t(i)]), droppedOne(i));
    }
    QVERIFY(model.isLoading());

    fs.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
    for (int i = 0; i < expanded; ++i) {
        QCOMPARE(model.isLoaded(folders[size_t(i)]), !droppedOne(i));
        QCOMPARE(model.rowCount(folders[size_t(i)]), droppedOne(i) ? 0 : 1);
    }
    if (watched) {
        QVERIFY(began.isEmpty());
        watcher.watch(watchedFolder);
        QVERIFY(began.wait(5000));
    }
    // Expanded again, a dropped one is read.
    if (dropped > 0) {
        model.loadInBackground(folders[platform::LookLanes::LooksPerDisk]);
        QTRY_VERIFY(model.isLoaded(folders[platform::LookLanes::LooksPerDisk]));
        QCOMPARE(model.rowCount(folders[platform::LookLanes::LooksPerDisk]), 1);
    }
}

// The mount namespace comes before Qt, which may start threads: a user
// namespace is only open to a process of one.
int main(int argc, char *argv[])
{
    ownMountNamespace();
    QApplication app(argc, argv);
    TestSlowDisk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_slowdisk.moc"
