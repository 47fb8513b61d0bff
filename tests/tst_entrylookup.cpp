// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/entrylookup.h"

#include "inchild.h"
#include "testdir.h"

#include <QTest>

#include <atomic>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <sys/ioctl.h>

#include <cstddef>
#include <thread>
#include <vector>

using namespace tabulo::platform;

using Type = EntryInfo::Type;
Q_DECLARE_METATYPE(Type)

namespace {

// Files "f0" ... of sizes i * 37 (sparse), as many as asked.
std::vector<QByteArray> makeFiles(const TestDir &dir, int count)
{
    std::vector<QByteArray> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("f" + QByteArray::number(i));
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + names.back();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(i) * 37) != 0 || ::close(fd) != 0)
            qFatal("cannot make %s", path.constData());
    }
    return names;
}

std::vector<EntryInfo> lookUpAll(const QString &dir, const std::vector<QByteArray> &names)
{
    std::vector<EntryInfo> out(names.size(), EntryInfo{Type::Other, ~quint64(0)});
    std::vector<int> answers(names.size());
    EntryLookup lookup(dir);
    lookup.lookUp(
        names.size(), [&](std::size_t i) { return names[i].constData(); },
        [&](std::size_t i, const EntryInfo &info) {
            out[i] = info;
            ++answers[i];
        });
    for (const int n : answers)
        QTest::qVerify(n == 1, "n == 1", "each entry answered once", __FILE__, __LINE__);
    return out;
}

QString describe(const std::vector<EntryInfo> &infos)
{
    QStringList parts;
    for (const EntryInfo &info : infos)
        parts << QStringLiteral("%1:%2").arg(int(info.type)).arg(info.size);
    return parts.join(u' ');
}

// In a child: io_uring_setup refused as a container's seccomp filter
// refuses it.
bool withoutIoUring()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In a child: every io_uring_enter of this thread goes by a supervisor
// thread, which fails the n-th with error, or with persistent that one
// and every one after. Gives the number of calls the supervisor has seen
// so far. A child that hangs is ended by an alarm, and the test fails.
struct FailingEnter
{
    int n = 0;
    int error = 0;
    bool persistent = false;
    static inline std::atomic<int> calls{0};

    bool install() const
    {
        ::alarm(30);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_enter, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            return false;
        const int listener = int(::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                                           &program));
        if (listener < 0)
            return false;
        // Made after the filter, the supervisor is under it too, but never
        // calls io_uring_enter.
        std::thread([listener, self = *this] {
            for (;;) {
                seccomp_notif request = {};
                if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
                    continue;
                const int call = ++calls;
                seccomp_notif_resp response = {};
                response.id = request.id;
                if (call == self.n || (self.persistent && call > self.n))
                    response.error = -self.error;
                else
                    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
            }
        }).detach();
        return true;
    }
};

// A small folder of each kind of entry, looked up in two calls on one
// lookup, as a folder walk hands over its batches.
struct SmallFolder
{
    TestDir dir;
    std::vector<QByteArray> names;

    SmallFolder()
    {
        names = makeFiles(dir, 6);
        const QByteArray at = QFile::encodeName(dir.path()) + '/';
        dir.makeDir(QStringLiteral("folder"));
        const bool made = ::symlink("f1", (at + "to-file").constData()) == 0
            && ::symlink("folder", (at + "to-folder").constData()) == 0
            && ::symlink("nowhere", (at + "dangling").constData()) == 0;
        if (!made)
            qFatal("cannot make links");
        for (const char *name : {"folder", "to-file", "to-folder", "dangling", "gone"})
            names.insert(names.begin() + qsizetype(names.size() / 2), name);
    }

    QString lookUp() const
    {
        EntryLookup lookup(dir.path());
        const std::size_t half = names.size() / 2;
        std::vector<EntryInfo> out(names.size(), EntryInfo{Type::Other, ~quint64(0)});
        std::vector<int> answers(names.size());
        const auto call = [&](std::size_t from, std::size_t to) {
            lookup.lookUp(
                to - from, [&](std::size_t i) { return names[from + i].constData(); },
                [&](std::size_t i, const EntryInfo &info) {
                    out[from + i] = info;
                    ++answers[from + i];
                });
        };
        call(0, half);
        call(half, names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (answers[i] != 1)
                return QStringLiteral("%1 answered %2 times").arg(QString::fromUtf8(names[i])).arg(answers[i]);
        }
        return describe(out);
    }
};

} // namespace

class TestEntryLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { EntryLookup::forcePlainCalls(false); }
    void batches_data();
    void batches();
    void kinds_data();
    void kinds();
    void refusedRing();
    void failingEnter_data();
    void failingEnter();
    void folderGone();
};

void TestEntryLookup::batches_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("plain");
    const int batch = int(EntryLookup::BatchSize);
    for (const bool plain : {false, true}) {
        const char *how = plain ? "plain calls" : "ring";
        QTest::addRow("none, %s", how) << 0 << plain;
        QTest::addRow("one, %s", how) << 1 << plain;
        QTest::addRow("one less than a batch, %s", how) << batch - 1 << plain;
        QTest::addRow("one batch, %s", how) << batch << plain;
        QTest::addRow("one more than a batch, %s", how) << batch + 1 << plain;
        QTest::addRow("three batches and one, %s", how) << 3 * batch + 1 << plain;
    }
}

// Every entry answered once, with its own size, around the batch's size.
void TestEntryLookup::batches()
{
    QFETCH(int, count);
    QFETCH(bool, plain);
    EntryLookup::forcePlainCalls(plain);
    TestDir dir;
    const std::vector<QByteArray> names = makeFiles(dir, count);
    QCOMPARE(EntryLookup(dir.path()).batched(), !plain);
    const std::vector<EntryInfo> found = lookUpAll(dir.path(), names);
    for (int i = 0; i < count; ++i)
        QCOMPARE(found[std::size_t(i)], (EntryInfo{Type::File, quint64(i) * 37}));
}

void TestEntryLookup::kinds_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Type>("type");
    QTest::addColumn<quint64>("size");
    QTest::newRow("file") << QByteArray("file") << Type::File << quint64(5);
    QTest::newRow("empty file") << QByteArray("empty") << Type::File << quint64(0);
    QTest::newRow("folder") << QByteArray("folder") << Type::Folder << quint64(0);
    QTest::newRow("link to a file: the file's size") << QByteArray("to-file") << Type::File << quint64(5);
    QTest::newRow("link to a folder") << QByteArray("to-folder") << Type::Folder << quint64(0);
    QTest::newRow("dangling link") << QByteArray("dangling") << Type::Missing << quint64(0);
    QTest::newRow("link loop") << QByteArray("loop") << Type::Missing << quint64(0);
    QTest::newRow("fifo") << QByteArray("fifo") << Type::Other << quint64(0);
    QTest::newRow("no such name") << QByteArray("gone") << Type::Missing << quint64(0);
    QTest::newRow("name too long") << QByteArray(300, 'x') << Type::Missing << quint64(0);
    QTest::newRow("bytes of no valid UTF-8") << QByteArray("bad\xff") << Type::File << quint64(3);
}

// Each kind of entry a real folder holds, the same by the ring and by the
// plain calls, among files before and after it.
void TestEntryLookup::kinds()
{
    QFETCH(QByteArray, name);
    QFETCH(Type, type);
    QFETCH(quint64, size);
    TestDir dir;
    const QByteArray at = QFile::encodeName(dir.path()) + '/';
    QVERIFY(dir.makeNative("file", "12345") && dir.makeNative("empty") && dir.makeNative("bad\xff", "abc"));
    QVERIFY(dir.makeDir(QStringLiteral("folder")));
    QCOMPARE(::symlink("file", (at + "to-file").constData()), 0);
    QCOMPARE(::symlink("folder", (at + "to-folder").constData()), 0);
    QCOMPARE(::symlink("nowhere", (at + "dangling").constData()), 0);
    QCOMPARE(::symlink("loop", (at + "loop").constData()), 0);
    QCOMPARE(::mkfifo((at + "fifo").constData(), 0644), 0);
    const std::vector<QByteArray> names = {"file", name, "empty"};
    const EntryInfo expected{type, size};
    for (const bool plain : {false, true}) {
        EntryLookup::forcePlainCalls(plain);
        const std::vector<EntryInfo> found = lookUpAll(dir.path(), names);
        QCOMPARE(found[0], (EntryInfo{Type::File, 5}));
        QCOMPARE(found[1], expected);
        QCOMPARE(found[2], (EntryInfo{Type::File, 0}));
    }
}

// Where a seccomp filter refuses io_uring, the plain calls give the same.
void TestEntryLookup::refusedRing()
{
    TestDir dir;
    std::vector<QByteArray> names = makeFiles(dir, int(EntryLookup::BatchSize) + 1);
    QVERIFY(dir.makeDir(QStringLiteral("folder")));
    names.insert(names.begin() + 7, "folder");
    names.push_back("gone");
    const QString byRing = describe(lookUpAll(dir.path(), names));
    QVERIFY(EntryLookup(dir.path()).batched());
    const QString inChildWithout = inChild(withoutIoUring, [&] {
        if (EntryLookup(dir.path()).batched())
            return QStringLiteral("the ring came up despite the filter");
        return describe(lookUpAll(dir.path(), names));
    });
    QCOMPARE(inChildWithout, byRing);
}

void TestEntryLookup::failingEnter_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("persistent");
    QTest::newRow("EAGAIN once") << EAGAIN << false;
    QTest::newRow("EINTR once") << EINTR << false;
    QTest::newRow("EBUSY once") << EBUSY << false;
    QTest::newRow("EAGAIN for good") << EAGAIN << true;
    QTest::newRow("EFAULT once") << EFAULT << false;
    QTest::newRow("EPERM for good") << EPERM << true;
}

// Whichever io_uring_enter fails, for a moment or for good, every entry
// is answered once, as the plain calls answer it, and nothing waits for
// an answer that never comes.
void TestEntryLookup::failingEnter()
{
    QFETCH(int, error);
    QFETCH(bool, persistent);
    const SmallFolder folder;
    EntryLookup::forcePlainCalls(true);
    const QString expected = folder.lookUp();
    EntryLookup::forcePlainCalls(false);
    // How many calls a lookup without failures makes (it varies with how
    // fast the answers come), and one more.
    const QString counted = inChild([] { return FailingEnter{}.install(); }, [&] {
        const QString got = folder.lookUp();
        return got == expected ? QString::number(FailingEnter::calls.load()) : got;
    });
    bool ok = false;
    const int calls = counted.toInt(&ok);
    QVERIFY2(ok && calls > 0, qPrintable(counted));
    for (int n = 1; n <= calls + 1; ++n) {
        const FailingEnter failing{n, error, persistent};
        const QString got = inChild([&] { return failing.install(); }, [&] { return folder.lookUp(); });
        QVERIFY2(got == expected, qPrintable(QStringLiteral("call %1 failing: %2").arg(n).arg(got)));
    }
}

// A folder that cannot be opened answers every lookup with Missing.
void TestEntryLookup::folderGone()
{
    TestDir dir;
    const std::vector<QByteArray> names = {"a", "b"};
    for (const bool plain : {false, true}) {
        EntryLookup::forcePlainCalls(plain);
        const std::vector<EntryInfo> found = lookUpAll(dir.file(QStringLiteral("nowhere")), names);
        QCOMPARE(found, (std::vector<EntryInfo>(2, EntryInfo{})));
    }
}

QTEST_GUILESS_MAIN(TestEntryLookup)
#include "tst_entrylookup.moc"
