// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background.h"
#include "platform/background_p.h"

#include "testdir.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>

using namespace tabulo;
using platform::LookLanes;

namespace {

// A look of the script below: whether it ran, and, when it is destroyed
// without having run or started, that it was dropped.
struct Token
{
    Token(QString lookName, QStringList &into)
        : name(std::move(lookName))
        , log(into)
    {
    }
    ~Token()
    {
        if (!done)
            log << QStringLiteral("drop ") + name;
    }
    Token(const Token &) = delete;
    Token &operator=(const Token &) = delete;

    QString name;
    QStringList &log;
    bool done = false;
};

} // namespace

// Which looks at the disk run at once and which wait for a thread of their
// disk; the platform's own naming of disks.
class TestBackground : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lanes_data();
    void lanes();
    void disks_data();
    void disks();
    void stuckDiskHoldsFewThreads();
};

void TestBackground::lanes_data()
{
    // "take DISK NAME [KEY]": a look, logged "start NAME" when it starts at
    // once; "take! ...": the same when no thread can start, logged "wait
    // NAME" when it waits for a thread of its disk, "here NAME" when the
    // caller is to make it; "end DISK": one of the disk's looks ended, logged "next NAME"
    // for the one its thread runs next, or "idle DISK". A look destroyed
    // unrun is logged "drop NAME". "count DISK" logs "DISK R/W", running
    // and waiting. Two looks at once a disk, three waiting.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("up to two at once, the third waits")
        << QStringList{"take a 1", "take a 2", "take a 3", "count a"}
        << QStringList{"start 1", "start 2", "a 2/1"};
    QTest::newRow("another disk starts while one is full")
        << QStringList{"take a 1", "take a 2", "take a 3", "take b 4", "count b"}
        << QStringList{"start 1", "start 2", "start 4", "b 1/0"};
    QTest::newRow("the waiting ones run in turn on the threads that end")
        << QStringList{"take a 1", "take a 2", "take a 3", "take a 4", "end a", "end a", "end a", "count a", "end a",
                       "count a", "end a"}
        << QStringList{"start 1", "start 2", "next 3", "next 4", "idle a", "a 1/0", "idle a", "a 0/0", "idle a"};
    QTest::newRow("a key's newer look replaces the one waiting")
        << QStringList{"take a 1 k", "take a 2 k", "take a 3 k", "take a 4 k", "count a", "end a", "end a"}
        << QStringList{"start 1", "start 2", "drop 3", "a 2/1", "next 4", "idle a"};
    QTest::newRow("and on another disk: the key's newest is wanted")
        << QStringList{"take a 1", "take a 2", "take a 3 k", "take b 4 k", "count a", "end a"}
        << QStringList{"start 1", "start 2", "start 4", "drop 3", "a 2/0", "idle a"};
    QTest::newRow("keys apart, and none, replace nothing")
        << QStringList{"take a 1", "take a 2", "take a 3 k", "take a 4 j", "take a 5", "take a 6", "count a"}
        << QStringList{"start 1", "start 2", "drop 3", "a 2/3"};
    QTest::newRow("past three waiting, the oldest goes")
        << QStringList{"take a 1", "take a 2", "take a 3", "take a 4", "take a 5", "take a 6", "count a", "end a",
                       "end a", "end a", "end a"}
        << QStringList{"start 1", "start 2", "drop 3", "a 2/3", "next 4", "next 5", "next 6", "idle a"};
    QTest::newRow("no thread to be had: it waits for its disk's running one")
        << QStringList{"take a 1", "take! a 2", "count a", "end a", "end a", "count a"}
        << QStringList{"start 1", "wait 2", "a 1/1", "next 2", "idle a", "a 0/0"};
    QTest::newRow("no thread to be had, none running: made by the caller")
        << QStringList{"take! a 1", "count a", "end a"}
        << QStringList{"here 1", "a 1/0", "idle a"};
    QTest::newRow("an end on a disk with nothing running")
        << QStringList{"end a", "take a 1", "count a"}
        << QStringList{"idle a", "start 1", "a 1/0"};
}

void TestBackground::lanes()
{
    QFETCH(QStringList, steps);
    QStringList log;
    LookLanes lanes(2, 3);
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words[0].startsWith(u"take")) {
            auto token = std::make_shared<Token>(words[2], log);
            LookLanes::Read read = [token] {
                token->done = true;
                token->log << QStringLiteral("next ") + token->name;
            };
            std::vector<LookLanes::Read> dropped;
            if (!lanes.take(words[1], words.value(3), read, dropped)) {
                // waits
            } else if (words[0] != u"take!") {
                token->done = true;
                log << QStringLiteral("start ") + token->name;
            } else if (lanes.wait(words[1], read)) {
                log << QStringLiteral("wait ") + token->name;
            } else {
                token->done = true;
                log << QStringLiteral("here ") + token->name;
            }
            token.reset();
            read = {};
            dropped.clear();
        } else if (words[0] == u"end") {
            if (LookLanes::Read next = lanes.next(words[1]))
                next();
            else
                log << QStringLiteral("idle ") + words[1];
        } else {
            log << QStringLiteral("%1 %2/%3").arg(words[1]).arg(lanes.running(words[1])).arg(lanes.waiting(words[1]));
        }
    }
    QTEST(log, "log");
}

void TestBackground::disks_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
#ifdef Q_OS_WIN
    // Told from the path alone: none of these need exist.
    QTest::newRow("a drive, either spelling") << "C:/Music/a" << "c:\\Films" << true;
    QTest::newRow("two drives") << "C:/Music" << "D:/Music" << false;
    QTest::newRow("a share, either spelling") << "//nas/Music/a" << "\\\\NAS\\music\\b" << true;
    QTest::newRow("two shares of a server") << "//nas/Music" << "//nas/Films" << false;
    QTest::newRow("a long share path") << "//?/UNC/nas/Music/a" << "//nas/music" << true;
    QTest::newRow("a long drive path") << "\\\\?\\C:\\Music" << "C:/" << true;
    QTest::newRow("a share and a drive") << "//nas/c" << "C:/" << false;
#else
    // Of the test's own folder ("."), which holds a link to /proc.
    QTest::newRow("a folder and what it holds") << "." << "./sub/deeper" << true;
    QTest::newRow("a path that is not there") << "." << "./none/none" << true;
    QTest::newRow("a relative path") << "sub" << "." << true;
    QTest::newRow("another mount") << "." << "/proc/self" << false;
    QTest::newRow("a link to another mount") << "./proc" << "/proc/self" << true;
    QTest::newRow("past the link") << "./proc/self/fd" << "/proc" << true;
#endif
}

void TestBackground::disks()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
#ifndef Q_OS_WIN
    QVERIFY(QDir().mkpath(dir.file(QStringLiteral("sub/deeper"))));
    QVERIFY(QFile::link(QStringLiteral("/proc"), dir.file(QStringLiteral("proc"))));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    // The disk's names through the cache: as a file manager has read them.
    QVERIFY(QFileInfo(dir.file(QStringLiteral("sub/deeper"))).isDir());
    QVERIFY(QFileInfo(dir.file(QStringLiteral("proc/self/fd"))).isDir());
#endif
    QFETCH(bool, same);
    const QString disk = platform::diskOf(one);
    QVERIFY(!disk.isEmpty());
    QCOMPARE(disk == platform::diskOf(other), same);
}

// Looks that a disk keeps (here a gate) hold no more than its few threads,
// the rest waiting for those, while another disk's look runs at once; a
// waiting look that a newer one of its key replaces ends cancelled, unrun.
void TestBackground::stuckDiskHoldsFewThreads()
{
#ifdef Q_OS_WIN
    const QString stuck = QStringLiteral("//nas/music/a"), free = QStringLiteral("C:/");
#else
    const QString stuck = QDir::tempPath(), free = QStringLiteral("/proc");
#endif
    QVERIFY(platform::diskOf(stuck) != platform::diskOf(free));
    QSemaphore gate;
    std::atomic<int> started{0};
    std::mutex lock;
    QSet<Qt::HANDLE> threads;
    const auto look = [&] {
        {
            const std::lock_guard<std::mutex> hold(lock);
            threads.insert(QThread::currentThreadId());
        }
        ++started;
        gate.acquire();
    };
    constexpr int Looks = 10;
    for (int i = 0; i < Looks; ++i)
        platform::readInBackground(platform::Look(stuck + QStringLiteral("/%1").arg(i)), look);
    QTRY_COMPARE(started.load(), LookLanes::LooksPerDisk);
    const auto keyed = [&](bool &ran) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        platform::readInBackground(platform::Look(stuck, QStringLiteral("k")), [promise, &ran] {
            ran = true;
            promise->finish();
        });
        return future;
    };
    bool firstRan = false, secondRan = false;
    QFuture<void> first = keyed(firstRan);
    QFuture<void> second = keyed(secondRan);
    QVERIFY(first.isFinished() && first.isCanceled());
    QVERIFY(!second.isFinished());
    std::atomic<bool> elsewhere{false};
    platform::readInBackground(platform::Look(free), [&] { elsewhere = true; });
    QTRY_VERIFY(elsewhere.load());
    QCOMPARE(started.load(), LookLanes::LooksPerDisk);
    gate.release(Looks);
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(started.load(), Looks);
    QVERIFY(!firstRan && secondRan);
    QVERIFY(second.isFinished() && !second.isCanceled());
    QCOMPARE(threads.size(), LookLanes::LooksPerDisk);
}

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
