// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/resultsfile.h"
#include "core/error.h"
#include "platform/filesystem.h"
#include "texts/texts.h"

#include "testdir.h"
#ifndef Q_OS_WIN
#include "inchild.h"
#include "smalldisk.h"
#endif

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#endif

using namespace tabulo;

// Saves bytes through listing::writeResultsFile under many file-system conditions and checks what
// is left when the save works, is refused, or fails partway. The saving tests build a scratch
// folder, save through writeError, then compare the error text and the file bytes, and usually the
// folder's entry list too, so a leftover temporary file is noticed. Saves that need a size limit,
// another user's rights or a stop at a system call run in a child process, which keeps those
// changes out of the test process. Tests of the .txt suffix and of the check for an existing
// target stand beside them.
class TestResultsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test
    // itself: it runs first and fills the rows for the slot of the same name, so the two names
    // must stay in step.
    void withTxt_data();
    void withTxt();
    void write_data();
    void write();
#ifndef Q_OS_WIN
    // Links, permission bits, owners, limits and mounts of POSIX systems
    // (tst_windows holds Windows' own attributes, sharing and full disk).
    void writeThroughSymlink();
    void replacedFileKeepsOwner();
#endif
    void cannotCreate_data();
    void cannotCreate();
#ifndef Q_OS_WIN
    void cannotCreateWithoutPermission_data();
    void cannotCreateWithoutPermission();
    void failingWriteKeepsOldFile_data();
    void failingWriteKeepsOldFile();
    void roads_data();
    void roads();
    void inPlaceFailureKeepsOldBytes_data();
    void inPlaceFailureKeepsOldBytes();
    void closedRoads_data();
    void closedRoads();
    void concurrentSaves_data();
    void concurrentSaves();
    void plantedLink_data();
    void plantedLink();
    void killedSaveKeepsOldFile_data();
    void killedSaveKeepsOldFile();
#endif
    void nameThatBreaksDisplay_data();
    void nameThatBreaksDisplay();
    void targetExists_data();
    void targetExists();
};

// The message writeResultsFile threw, or "" when it wrote.
static QString writeError(const QString &target, const QByteArray &bytes, bool namedTemporary = false)
{
    // Only core::Error is turned into text; any other exception passes through and ends the test.
    // An Error with an empty message would look like a successful save, so the callers compare
    // against full expected texts.
    try {
        listing::writeResultsFile(target, bytes, namedTemporary);
    } catch (const core::Error &e) {
        return e.message();
    }
    return {};
}

// Hidden and System matter here: without them a dot-named temporary file, a dangling link or a
// fifo would be missing from the list, and a leftover would go unnoticed. QDir sorts by name by
// default, so the expected lists are written in that order.
static QStringList entries(const TestDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot);
}

#ifndef Q_OS_WIN
// Looks at a link itself, not at the file it names. When the path does not exist the struct stays
// all zeros, as happens in roads() for the dangling link's missing file, where the result is then
// not compared.
static struct stat lstatOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Follows links, so it gives the mode of the final file. The mask keeps the setuid, setgid and
// sticky bits next to the nine permission bits. A failed stat gives 0, the same as a file with
// mode 0000.
static mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

void TestResultsFile::withTxt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/home/u/list" << "/home/u/list.txt";
    QTest::newRow("bare name") << "list" << "list.txt";
    QTest::newRow("already .txt") << "/home/u/list.txt" << "/home/u/list.txt";
    QTest::newRow("capitals") << "/home/u/LIST.TXT" << "/home/u/LIST.TXT";
    QTest::newRow("mixed case") << "notes.Txt" << "notes.Txt";
    // A .txt anywhere in the file name is enough, not just at its end, so this name must come back
    // unchanged.
    QTest::newRow("in the middle of the name") << "/home/u/list.txt.bak" << "/home/u/list.txt.bak";
    // Only the last part of the path is looked at. The .txt inside the folder name must not count,
    // so list still gets its suffix.
    QTest::newRow("folder holds .txt") << "/home/u/old.txtdir/list" << "/home/u/old.txtdir/list.txt";
    QTest::newRow("folder ends in .txt") << "/home/u/a.txt/list" << "/home/u/a.txt/list.txt";
    QTest::newRow("other extension") << "/home/u/list.doc" << "/home/u/list.doc.txt";
    QTest::newRow("txt without dot") << "/home/u/mytxt" << "/home/u/mytxt.txt";
    QTest::newRow("cyrillic") << "/home/u/список" << "/home/u/список.txt";
}

void TestResultsFile::withTxt()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(listing::withTxt(path), expected);
}

void TestResultsFile::write_data()
{
    QTest::addColumn<bool>("existing");
    // Applied only in rows with an existing file; the 0 of the new-file rows is not used.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("new file") << false << 0 << QByteArray("a.txt\r\nb.avi\r\n");
    QTest::newRow("new empty file") << false << 0 << QByteArray();
    // The old file holds 10000 bytes, so after this save exactly five may remain. A write over the
    // start without cutting the rest would leave 9995 old bytes behind.
    QTest::newRow("longer file cut to the new bytes") << true << 0644 << QByteArray("short");
    QTest::newRow("empty pane empties a file") << true << 0644 << QByteArray();
#ifndef Q_OS_WIN
    QTest::newRow("owner-only permissions kept") << true << 0600 << QByteArray("x\r\n");
    QTest::newRow("group-readable permissions kept") << true << 0640 << QByteArray("x\r\n");
    // With a common umask such as 022, a newly created replacement would come out as 0644. Keeping
    // 0666 therefore needs the mode set explicitly on the new file, or the old file reused.
    QTest::newRow("writable by all kept") << true << 0666 << QByteArray("x\r\n");
#endif
}

void TestResultsFile::write()
{
    QFETCH(bool, existing);
    QFETCH(int, mode);
    QFETCH(QByteArray, bytes);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString target = dir.file(QStringLiteral("list.txt"));
    if (existing) {
        QVERIFY(dir.makeFile(QStringLiteral("list.txt"), QByteArray(10000, 'o')));
#ifdef Q_OS_WIN
        Q_UNUSED(mode) // no permission bits there
#else
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
#endif
    }
    QCOMPARE(writeError(target, bytes), QString());
    QCOMPARE(dir.read(QStringLiteral("list.txt")), bytes);
#ifndef Q_OS_WIN
    if (existing)
        QCOMPARE(modeOf(target), mode_t(mode));
#endif
    // The target must be the only entry, hidden names included, so no temporary file may stay
    // behind after a successful save.
    QCOMPARE(entries(dir), QStringList{QStringLiteral("list.txt")});
}

#ifndef Q_OS_WIN
void TestResultsFile::writeThroughSymlink()
{
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.makeFile(QStringLiteral("real/list.txt"), "old bytes"));
    QCOMPARE(::chmod(QFile::encodeName(dir.file(QStringLiteral("real/list.txt"))).constData(), 0640), 0);
    // A relative link in another folder, through a second link.
    QVERIFY(QFile::link(QStringLiteral("real/list.txt"), dir.file(QStringLiteral("hop"))));
    QVERIFY(dir.makeDir(QStringLiteral("links")));
    // Each relative link is resolved from the folder that holds it: links/list.txt leads to
    // ../hop, which is hop in the top folder, and that leads to real/list.txt. Resolving either
    // one against the working directory would miss the file.
    QVERIFY(QFile::link(QStringLiteral("../hop"), dir.file(QStringLiteral("links/list.txt"))));

    QCOMPARE(writeError(dir.file(QStringLiteral("links/list.txt")), "new"), QString());
    QCOMPARE(dir.read(QStringLiteral("real/list.txt")), "new");
    // Both links must still be links. A rename onto the path as given would have put a plain file
    // in place of links/list.txt and left real/list.txt with its old bytes.
    QVERIFY(QFileInfo(dir.file(QStringLiteral("links/list.txt"))).isSymLink());
    QVERIFY(QFileInfo(dir.file(QStringLiteral("hop"))).isSymLink());
    QCOMPARE(modeOf(dir.file(QStringLiteral("real/list.txt"))), mode_t(0640));
    QCOMPARE(entries(dir), QStringList({"hop", "links", "real"}));
    // A replacement file has to lie on the same file system as the file it replaces, so the final
    // file's own folder is checked for leftovers as well as the top one.
    QCOMPARE(QDir(dir.file(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"list.txt"});

    // A link to a file not there yet makes that file.
    QVERIFY(QFile::link(QStringLiteral("real/later.txt"), dir.file(QStringLiteral("dangling"))));
    QCOMPARE(writeError(dir.file(QStringLiteral("dangling")), "made"), QString());
    QCOMPARE(dir.read(QStringLiteral("real/later.txt")), "made");
    QVERIFY(QFileInfo(dir.file(QStringLiteral("dangling"))).isSymLink());
}

void TestResultsFile::replacedFileKeepsOwner()
{
    // A non-empty text is the reason why no second user is available here, and it becomes the skip
    // message.
    if (const QString why = noOtherUser(); !why.isEmpty())
        QSKIP(qPrintable("gives a file to another user: " + why));
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.makeFile(QStringLiteral("theirs.txt"), "old"));
    const QByteArray native = QFile::encodeName(dir.file(QStringLiteral("theirs.txt")));
    // Only a privileged process can give a file away, hence the skip above. A file replaced by a
    // rename would belong to the user who saves, so the ids below survive only if the save
    // restores them or writes into the old file.
    QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    QCOMPARE(writeError(dir.file(QStringLiteral("theirs.txt")), "new"), QString());
    struct stat st = {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    QCOMPARE(dir.read(QStringLiteral("theirs.txt")), "new");
}

#endif

void TestResultsFile::cannotCreate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prepare");
    QTest::newRow("folder of that name") << "out.txt" << "dir";
    QTest::newRow("missing folder on the path") << "nowhere/out.txt" << "";
    QTest::newRow("file as a folder on the path") << "plain/out.txt" << "plain file";
#ifndef Q_OS_WIN
    // Replacing a file by rename needs write permission on the folder only, so these files could
    // be replaced in spite of their modes. The save must refuse them all the same. There is no
    // skip for root either, whom the permission bits do not stop from opening a file for writing.
    QTest::newRow("read-only file") << "out.txt" << "0444";
    QTest::newRow("owner read-only file") << "out.txt" << "0400";
    QTest::newRow("no permission bits at all") << "out.txt" << "0000";
    QTest::newRow("link to a read-only file") << "link.txt" << "link to 0444";
    QTest::newRow("link loop") << "loop.txt" << "loop";
    // Opening a fifo for writing normally blocks until a reader comes, so a save that simply
    // opened this target would hang instead of giving the error.
    QTest::newRow("fifo") << "pipe.txt" << "fifo";
#endif
}

void TestResultsFile::cannotCreate()
{
    QFETCH(QString, name);
    QFETCH(QString, prepare);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString target = dir.file(name);
    const QByteArray old("old bytes\r\n");
    QString kept; // the file whose bytes must survive
    if (prepare == QLatin1String("dir")) {
        QVERIFY(dir.makeDir(name));
    } else if (prepare == QLatin1String("plain file")) {
        // A plain file named "plain" stands where the path needs a folder, so plain/out.txt cannot
        // be reached. Its bytes are checked afterwards too.
        QVERIFY(dir.makeFile(QStringLiteral("plain"), old));
        kept = QStringLiteral("plain");
#ifndef Q_OS_WIN
    } else if (prepare.startsWith(u'0')) {
        QVERIFY(dir.makeFile(name, old));
        // The text is read as octal, so "0444" becomes r--r--r--. The mode is set after the bytes
        // are written, because the file could not be filled by a normal user once it is read-only.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(prepare.toUInt(nullptr, 8))), 0);
        kept = name;
    } else if (prepare == QLatin1String("link to 0444")) {
        QVERIFY(dir.makeFile(QStringLiteral("real.txt"), old));
        QCOMPARE(::chmod(QFile::encodeName(dir.file(QStringLiteral("real.txt"))).constData(), 0444), 0);
        QVERIFY(QFile::link(QStringLiteral("real.txt"), target));
        kept = QStringLiteral("real.txt");
    } else if (prepare == QLatin1String("loop")) {
        // The link names itself, so following it never ends and the system reports a loop.
        QVERIFY(QFile::link(name, target));
    } else if (prepare == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
#endif
    }
    // Taken after the preparation, so the comparison at the end shows only what the save itself
    // added or removed.
    const QStringList before = entries(dir);

    // The message names the path that was asked for. For a link that is link.txt, not the real.txt
    // behind it.
    QCOMPARE(writeError(target, "new bytes"), texts::cannotCreateFile(target));
    if (!kept.isEmpty())
        QCOMPARE(dir.read(kept), old);
    QCOMPARE(entries(dir), before);
}

#ifndef Q_OS_WIN
void TestResultsFile::cannotCreateWithoutPermission_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::newRow("another user's file") << "theirs.txt" << true;
    QTest::newRow("new file in another user's folder") << "new.txt" << false;
}

void TestResultsFile::cannotCreateWithoutPermission()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // Root's folder and file, which another user may read but not write.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray old("old bytes");
    if (existing)
        QVERIFY(dir.makeFile(name, old));
    const QString target = dir.file(name);
    const QStringList before = entries(dir);
    // Checked only after the folder and file are ready, but before the child starts, since the
    // child has to change its user.
    if (const QString why = noOtherUser(); !why.isEmpty())
        QSKIP(qPrintable("acts as another user: " + why));

    // The first function prepares the child, the second does the save and its text comes back to
    // the parent. Rights are given up in the child only, so the test process can still read the
    // file and look into the folder afterwards.
    const QString message = inChild(asNobody, [&] { return writeError(target, "new bytes"); });
    QCOMPARE(message, texts::cannotCreateFile(target));
    if (existing)
        QCOMPARE(dir.read(name), old);
    QCOMPARE(entries(dir), before);
}

void TestResultsFile::failingWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("fullAt");
    QTest::addColumn<bool>("onTmpfs");
    QTest::addColumn<bool>("namedTemporary");
    // Around the sizes of the buffers that a write may pass through, and an
    // empty pane, which fits on any disk.
    const QList<int> sizes = {0, 1, 4095, 4096, 16383, 16384, 16385, 1 << 20};
    const QStringList points = {"first byte", "middle", "last byte", "nowhere"};
    // Two kinds of full disk, two values of namedTemporary, eight sizes and four points give 2 * 2
    // * 8 * 4 = 128 rows. Some coincide in effect: for size 1 the first byte, the middle and the
    // last byte all leave room for 0 bytes.
    for (const bool onTmpfs : {false, true}) {
        for (const bool named : {false, true}) {
            for (const int size : sizes) {
                for (const QString &point : points) {
                    const QString row = QStringLiteral("%1, %2 bytes, full at the %3%4")
                                            .arg(onTmpfs ? "full tmpfs" : "size limit")
                                            .arg(size)
                                            .arg(point)
                                            .arg(named ? ", named temporary" : "");
                    QTest::newRow(qPrintable(row)) << size << point << onTmpfs << named;
                }
            }
        }
    }
}

void TestResultsFile::failingWriteKeepsOldFile()
{
    QFETCH(int, size);
    QFETCH(QString, fullAt);
    QFETCH(bool, onTmpfs);
    QFETCH(bool, namedTemporary);
    const QByteArray old("precious\r\n");
    const QByteArray bytes(size, 'n');
    // The bytes that still fit: none, half, all but the last, all.
    const qint64 fits = fullAt == QLatin1String("first byte") ? 0
        : fullAt == QLatin1String("middle")                   ? size / 2
        : fullAt == QLatin1String("last byte")                ? qMax(size - 1, 0)
                                                              : size;
    // Only an empty pane or one that fits is saved.
    const bool saved = size == 0 || fits == size;

    // A tmpfs filled up, or a plain folder and a child under a file-size limit.
    std::unique_ptr<SmallDisk> disk;
    // Exactly one of the two pointers is set. The reference dir below gives the rest of the test
    // one name for both cases, and stays valid because the pointer that owns the object lives to
    // the end of the function.
    std::unique_ptr<TestDir> folder;
    if (onTmpfs)
        disk = std::make_unique<SmallDisk>(2 << 20);
    else
        folder = std::make_unique<TestDir>();
    const TestDir &dir = disk ? *disk : *folder;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    if (disk && !disk->isMounted())
        QSKIP(qPrintable("no tmpfs can be mounted here: " + disk->whyNot()));
    // Written before the disk is filled, so the pages of the old file are already taken and are
    // not counted among the free ones.
    QVERIFY(dir.makeFile(QStringLiteral("list.txt"), old));
    const QString target = dir.file(QStringLiteral("list.txt"));
    QStringList expected{"list.txt"};
    QString message;
    if (disk) {
        // A disk is full by whole pages: free those the bytes that fit touch.
        const qint64 page = SmallDisk::pageSize();
        // Rounds up when all bytes shall fit and down otherwise. With pages of 4096 bytes, 16385
        // bytes that fit need (16385 + 4095) / 4096 = 5 pages. For 4095 bytes full at the last
        // byte, fits is 4094 and 4094 / 4096 gives 0 pages; rounding up would free one page, and
        // the save that should fail would succeed.
        const qint64 freePages = fits == size ? (size + page - 1) / page : fits / page;
        QVERIFY(disk->fillLeaving(QStringLiteral("fill"), freePages));
        expected = QStringList{"fill", "list.txt"};
        // A full disk stops this process as well as another, so no child is needed here.
        message = writeError(target, bytes, namedTemporary);
    } else {
        // A file-size limit applies to a whole process. Set in the test process, it would stay in
        // force for the rows and tests that follow.
        message = inChild([fits] { return withFileSizeLimit(rlim_t(fits)); },
                          [&] { return writeError(target, bytes, namedTemporary); });
    }
    // A failure must be the write error and not the cannot-create one: the target was fine and
    // only the room ran out.
    QCOMPARE(message, saved ? QString() : texts::streamWriteError());
    QCOMPARE(dir.read(QStringLiteral("list.txt")), saved ? bytes : old);
    QCOMPARE(entries(dir), expected);
}

void TestResultsFile::roads_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sameFile"); // written in place, not replaced
    // In a folder that nobody may not write to, no temporary file can be added and no name
    // replaced, so the only way left is to write into the open file itself.
    QTest::newRow("writable file in a closed folder, as nobody")
        << "closed folder" << true << false << "" << true;
    QTest::newRow("writable file in a closed folder, disk full: its old bytes kept")
        << "closed folder" << true << true << texts::streamWriteError() << true;
    // A temporary file can be made in a sticky folder, but a rename over another user's file is
    // refused there, so this save too has to end in the old file.
    QTest::newRow("another user's writable file in a sticky folder, as nobody")
        << "sticky folder" << true << false << "" << true;
    // A rename would give the new bytes to one name and leave the other on the old file. Both
    // names stay together only if the shared file is written in place.
    QTest::newRow("hard-linked target") << "hard link" << false << false << "" << true;
    QTest::newRow("hard-linked target, disk full: both names keep the old bytes")
        << "hard link" << false << true << texts::streamWriteError() << true;
    QTest::newRow("symlink") << "symlink" << false << false << "" << false;
    QTest::newRow("symlink, disk full: the file it names is kept")
        << "symlink" << false << true << texts::streamWriteError() << false;
    QTest::newRow("dangling symlink: the file it names is made")
        << "dangling" << false << false << "" << false;
    QTest::newRow("plain file replaced") << "plain" << false << false << "" << false;
}

void TestResultsFile::roads()
{
    QFETCH(QString, setup);
    QFETCH(bool, asNobody);
    QFETCH(bool, diskFull);
    QFETCH(QString, message);
    QFETCH(bool, sameFile);
    // Another user is asked for only in rows that act as one, so the other rows still run without
    // root.
    if (const QString why = asNobody ? noOtherUser() : QString(); !why.isEmpty())
        QSKIP(qPrintable("acts as another user: " + why));
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray native = QFile::encodeName(dir.path());
    QCOMPARE(::chmod(native.constData(), 0755), 0);
    const QByteArray old("old bytes\r\n");
    // Larger than the 4096-byte limit used for the disk-full rows, so those writes break off after
    // part of the text could have been written.
    const QByteArray bytes(20000, 'n');
    QString target = dir.file(QStringLiteral("list.txt"));
    QStringList holdNew{"list.txt"}; // the names that must read the new bytes
    if (setup != QLatin1String("dangling"))
        QVERIFY(dir.makeFile(QStringLiteral("list.txt"), old));
    if (setup == QLatin1String("closed folder")) {
        // Root's folder, open to all for reading only; the file open to all.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    } else if (setup == QLatin1String("sticky folder")) {
        // Like /tmp: anyone may add files, none may replace another's.
        QCOMPARE(::chmod(native.constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    } else if (setup == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(target).constData(), (native + "/other.txt").constData()), 0);
        holdNew << "other.txt";
    } else if (setup == QLatin1String("symlink") || setup == QLatin1String("dangling")) {
        QVERIFY(dir.makeDir(QStringLiteral("real")));
        if (setup == QLatin1String("symlink"))
            QVERIFY(dir.makeFile(QStringLiteral("real/list.txt"), old));
        QVERIFY(QFile::link(QStringLiteral("real/list.txt"), dir.file(QStringLiteral("link.txt"))));
        target = dir.file(QStringLiteral("link.txt"));
        // The save through the link must reach real/list.txt. The list.txt in the top folder is
        // not the target here, so it leaves the list of names that should change.
        holdNew << "real/list.txt";
        holdNew.removeOne("list.txt");
    }
    // The last name is the one whose file data is compared: list.txt, other.txt for the hard link,
    // or real/list.txt for the links. For a hard link other.txt shares its inode with the target,
    // so it shows a replaced target by its unchanged old bytes.
    const QString named = holdNew.constLast();
    const struct stat before = lstatOf(dir.file(named));
    const QStringList entriesBefore = entries(dir);

    const QString got = inChild(
        [&] {
            // Each step runs only if the row asks for it, and the result is false when a requested
            // step fails. The :: is needed because the local bool asNobody hides the function of
            // that name.
            return (!diskFull || withFileSizeLimit(4096)) && (!asNobody || ::asNobody());
        },
        [&] { return writeError(target, bytes); });
    QCOMPARE(got, message);
    // On every road a failure leaves the old bytes, under every name.
    for (const QString &name : holdNew)
        QCOMPARE(dir.read(name), message.isEmpty() ? bytes : old);
    // A save through a link changes the file behind it and must never replace the link.
    if (setup == QLatin1String("symlink") || setup == QLatin1String("dangling"))
        QVERIFY(QFileInfo(target).isSymLink());
    if (setup != QLatin1String("dangling")) {
        const struct stat after = lstatOf(dir.file(named));
        // The inode tells the roads apart. A replacement exists beside the old file until the
        // rename, so it must have another number; a file written in place keeps its own. A failed
        // save must keep the old inode even where a successful one would replace it, as in the
        // full-disk symlink row.
        QCOMPARE(after.st_ino == before.st_ino, sameFile || !message.isEmpty());
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
    }
    // This holds for the dangling link too, because the new file appears inside real and not in
    // the top folder.
    QCOMPARE(entries(dir), entriesBefore);
    if (setup == QLatin1String("symlink") || setup == QLatin1String("dangling"))
        QCOMPARE(QDir(dir.file(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"list.txt"});
}

void TestResultsFile::inPlaceFailureKeepsOldBytes_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<int>("limit"); // the file-size limit the write runs into
    QTest::addColumn<bool>("saved");
    QTest::newRow("longer text, refused at the first byte") << 10 << 20000 << 0 << false;
    QTest::newRow("longer text, refused halfway") << 10 << 20000 << 10000 << false;
    QTest::newRow("longer text, refused at the last byte") << 10 << 4096 << 4095 << false;
    QTest::newRow("longer text, just fits") << 10 << 4096 << 4096 << true;
    // Here the file does not grow, but the first 4096 bytes may already be overwritten when the
    // rest is refused, so they have to be put back.
    QTest::newRow("as long as the old, refused halfway") << 8192 << 8192 << 4096 << false;
    // A file bigger than the limit, made before it: the bytes past the
    // limit cannot be written, so they must never have been cut off.
    QTest::newRow("old file past the limit, shorter text refused") << (1 << 20) << 8192 << 4096 << false;
    // Writing 100 bytes stays under the limit, and the file must then shrink from 1048576 bytes to
    // 100. The limit forbids growing past it, not cutting a file that is already larger.
    QTest::newRow("old file past the limit, shorter text fits") << (1 << 20) << 100 << 4096 << true;
}

void TestResultsFile::inPlaceFailureKeepsOldBytes()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(int, limit);
    QFETCH(bool, saved);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // Old bytes that differ at every position from the new ones.
    QByteArray old(oldSize, 'o');
    // Sets a digit at every seventh position: '0' at 0, '7' at 7, '4' at 14, '1' at 21. Bytes
    // restored at a wrong offset then show up, which a run of equal letters would hide. Neither
    // the digits nor 'o' equal the new 'n'.
    for (int i = 0; i < oldSize; i += 7)
        old[i] = char('0' + i % 10);
    QVERIFY(dir.makeFile(QStringLiteral("list.txt"), old));
    const QString target = dir.file(QStringLiteral("list.txt"));
    // A second name sends the save down the in-place road.
    QCOMPARE(::link(QFile::encodeName(target).constData(),
                    QFile::encodeName(dir.file(QStringLiteral("other.txt"))).constData()),
             0);
    const QByteArray bytes(newSize, 'n');

    const QString message = inChild([limit] { return withFileSizeLimit(rlim_t(limit)); },
                                    [&] { return writeError(target, bytes); });
    QCOMPARE(message, saved ? QString() : texts::streamWriteError());
    QCOMPARE(dir.read(QStringLiteral("list.txt")), saved ? bytes : old);
    // Reading the second name proves that the file was not replaced: after a rename over list.txt,
    // other.txt would still show the old bytes in the rows that save.
    QCOMPARE(dir.read(QStringLiteral("other.txt")), saved ? bytes : old);
    QCOMPARE(entries(dir), QStringList({"list.txt", "other.txt"}));
}

void TestResultsFile::closedRoads_data()
{
    QTest::addColumn<QString>("where"); // "vfat", "bind" or "no inodes"
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("limit"); // a file-size limit that makes the write fail; 0 for none
    QTest::addColumn<QString>("message"); // %1: the target
    // Owner and mode cannot be kept on such a disk, and that must not make the save fail.
    QTest::newRow("FUSE vfat, which keeps no permissions: replaced") << "vfat" << true << 0 << "";
    QTest::newRow("FUSE vfat, a new file") << "vfat" << false << 0 << "";
    QTest::newRow("FUSE vfat, a failing write keeps the old file")
        << "vfat" << true << 4096 << texts::streamWriteError();
    // The target is a mount point, and a rename over one is refused as busy, so the bytes must go
    // into the mounted file.
    QTest::newRow("a file bind-mounted over the target: written in place") << "bind" << true << 0 << "";
    QTest::newRow("bind-mounted, a failing write keeps the old bytes")
        << "bind" << true << 4096 << texts::streamWriteError();
    // Any new file needs an inode of its own, so no temporary file can be made, while writing into
    // the existing file needs none.
    QTest::newRow("tmpfs without a free inode: written in place") << "no inodes" << true << 0 << "";
    QTest::newRow("tmpfs without a free inode, a failing write keeps the old bytes")
        << "no inodes" << true << 4096 << texts::streamWriteError();
    // The target's path is not known until the test has made its folder, so the text carries %1 as
    // a place for it.
    QTest::newRow("tmpfs without a free inode, a new file: no road")
        << "no inodes" << false << 0 << texts::cannotCreateFile(QStringLiteral("%1"));
}

void TestResultsFile::closedRoads()
{
    QFETCH(QString, where);
    QFETCH(bool, existing);
    QFETCH(int, limit);
    QFETCH(QString, message);
    if (::geteuid() != 0)
        QSKIP("mounting takes root (tests/ownroot.sh makes a normal user root of a namespace of its own)");
    const QByteArray old("old bytes\r\n");
    const QByteArray bytes(20000, 'n');
    std::unique_ptr<FatDisk> fat;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<TestDir> folder;
    // Declared after folder so that it is destroyed before it: the mount's object goes while the
    // folder it lies in still exists.
    std::unique_ptr<BindMount> bind;
    QString target;
    QString holder; // the file that holds the target's bytes
    if (where == QLatin1String("vfat")) {
        fat = std::make_unique<FatDisk>();
        QVERIFY2(fat->isMounted(), "mkfs.vfat or fusefat failed (scripts/setup installs them)");
    } else if (where == QLatin1String("no inodes")) {
        disk = std::make_unique<SmallDisk>(1 << 20, 16);
        QVERIFY2(disk->isMounted(), qPrintable(disk->whyNot()));
    } else {
        folder = std::make_unique<TestDir>();
    }
    // Points to whichever of the three was made and does not own it. The disks are used through
    // the same TestDir interface as a plain folder.
    const TestDir *dir = fat ? fat.get() : disk ? static_cast<TestDir *>(disk.get()) : folder.get();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    target = dir->file(QStringLiteral("list.txt"));
    holder = target;
    if (existing)
        QVERIFY(dir->makeFile(QStringLiteral("list.txt"), old));
    if (where == QLatin1String("bind")) {
        QVERIFY(dir->makeFile(QStringLiteral("bound.txt"), old));
        // Bytes written to list.txt land in bound.txt once it is mounted over that name. Reading
        // bound.txt under its own name shows that the save reached the mounted file. list.txt was
        // made above because a file can be mounted only over an existing one.
        holder = dir->file(QStringLiteral("bound.txt"));
        bind = std::make_unique<BindMount>(holder, target);
        QVERIFY(bind->isMounted());
    }
    if (where == QLatin1String("no inodes"))
        QVERIFY(disk->takeAllInodes());
    const QStringList before = entries(*dir);

    // A limit of 0 means no limit in this test, unlike in inPlaceFailureKeepsOldBytes, where 0
    // refuses the very first byte.
    const QString got = inChild([limit] { return limit == 0 || withFileSizeLimit(rlim_t(limit)); },
                                [&] { return writeError(target, bytes); });
    QCOMPARE(got, message.contains(u"%1") ? message.arg(target) : message);
    QFile f(holder);
    // A file that cannot be opened reads as "(none)", so a missing file is not confused with an
    // empty one.
    const QByteArray now = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    QCOMPARE(now, message.isEmpty() ? bytes : existing ? old : QByteArray("(none)"));
    // Only a successful save of a new file may add an entry, and that is list.txt. A failed one
    // must leave the folder as it was.
    QCOMPARE(entries(*dir), existing || !message.isEmpty() ? before : before + QStringList{"list.txt"});
}

// A save in a child process of its own. Given system calls, it runs under
// ptrace and is stopped as it enters the first of them, to go on or be
// killed (as with kill -9 or a power cut) when the test says.
class StoppedSave
{
public:
    // Forks a child that runs body and sends its text back through a pipe. With system calls in
    // the list, the constructor returns when the child enters the first of them; with an empty
    // list it returns at once and the child runs on untraced. If the child ends before it reaches
    // such a call, isStopped() stays false, so tests must check it.
    StoppedSave(const std::function<QString()> &body, std::initializer_list<long> at)
    {
        const bool stop = at.size() > 0;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            // The child stops itself before body runs. That gives the parent time to set the trace
            // options and start watching, so no system call of the save can slip by.
            if (stop) {
                ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                ::raise(SIGSTOP);
            }
            // The text can reach the parent only through the pipe, as the child has its own copy
            // of memory. The child then leaves through _exit, which skips exit handlers and static
            // destructors that belong to the test process.
            const QByteArray out = body().toUtf8();
            (void)!::write(fds[1], out.constData(), size_t(out.size()));
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent has closed its own write end just above. Otherwise finish() would wait
        // forever, because a pipe reports its end only when no writer is left.
        m_out = fds[0];
        if (!stop)
            return;
        int status = 0;
        // Waits for the stop that the child gave itself. The options set next mark system call
        // stops with an extra bit and kill the child should the test process die.
        if (m_pid < 0 || ::waitpid(m_pid, &status, 0) != m_pid || !WIFSTOPPED(status))
            return;
        ::ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        // The signal to hand to the child when it is next let go, 0 for none.
        int pass = 0;
        // Each round lets the child run to its next system call entry, system call exit or signal.
        while (::ptrace(PTRACE_SYSCALL, m_pid, nullptr, pass) == 0) {
            pass = 0;
            if (::waitpid(m_pid, &status, 0) != m_pid || !WIFSTOPPED(status))
                return;
            // Stops for system calls carry SIGTRAP with bit 0x80 set, 5 | 128 = 133. Any other
            // stop is a real signal on its way to the child; it is passed on in the next round, or
            // the tracing would swallow it and change how the save behaves.
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                pass = WSTOPSIG(status);
                continue;
            }
            __ptrace_syscall_info info = {};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, m_pid, sizeof info, &info) > 0
                && info.op == PTRACE_SYSCALL_INFO_ENTRY
                && std::find(at.begin(), at.end(), long(info.entry.nr)) != at.end()) {
                // The child now stands at the entry of the call, which has not been carried out
                // yet. A kill here therefore leaves the state from just before that call.
                m_stopped = true;
                return;
            }
        }
    }
    // Also runs when a failed check leaves the test early, so no stopped child is left over. After
    // kill() or finish() it does nothing, since m_pid is 0 by then.
    ~StoppedSave() { finish(); }

    bool isStopped() const { return m_stopped; }

    // Kills it where it stopped; gives whether it died there.
    bool kill()
    {
        // Without a stop there is no known point to die at, so the result is false and the child
        // is left for finish().
        if (!m_stopped)
            return false;
        m_stopped = false;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        ::close(m_out);
        // The child has been waited for, so its number may be given to another process. Zero keeps
        // finish() and the destructor from using it again.
        m_pid = 0;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Lets it go on.
    void resume()
    {
        // Detaching ends the tracing, so the child runs to its end without further stops. Calling
        // this for a child that is not stopped has no effect.
        if (m_stopped)
            ::ptrace(PTRACE_DETACH, m_pid, nullptr, 0);
        m_stopped = false;
    }

    // Lets it go on, waits for its end and gives what the body returned.
    QString finish()
    {
        // Covers a failed pipe or fork and a child that was already finished or killed. The text
        // is not empty, so it cannot pass for a successful save.
        if (m_pid <= 0)
            return QStringLiteral("not started");
        resume();
        QByteArray got;
        char buf[256];
        ssize_t n;
        // Reads until the child closes its end, and only then waits for it. The other way round, a
        // text larger than the pipe's buffer would block the child's write while the parent waited
        // for its exit.
        while ((n = ::read(m_out, buf, sizeof buf)) > 0)
            got.append(buf, n);
        ::close(m_out);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
        return QString::fromUtf8(got);
    }

private:
    // Above 0 while there is a child still to be waited for; 0 before the fork and after kill() or
    // finish(), and -1 if the fork failed.
    pid_t m_pid = 0;
    int m_out = -1;
    // True only while the child is held at the entry of one of the chosen system calls.
    bool m_stopped = false;
};

void TestResultsFile::concurrentSaves_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("lockedByOther");
    QTest::newRow("hard-linked: the later save waits and wins whole") << true << false;
    QTest::newRow("one name: the later rename wins whole") << false << false;
    QTest::newRow("hard-linked, locked by another program: nothing written") << true << true;
}

void TestResultsFile::concurrentSaves()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, lockedByOther);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray old("old bytes\r\n");
    QVERIFY(dir.makeFile(QStringLiteral("list.txt"), old));
    const QString target = dir.file(QStringLiteral("list.txt"));
    const QByteArray native = QFile::encodeName(target);
    if (hardLinked)
        QCOMPARE(::link(native.constData(), QFile::encodeName(dir.file(QStringLiteral("other.txt"))).constData()), 0);
    // Two lines of 9 bytes, 18 in all, against 328890 bytes in the long text. A short text written
    // over the long one without a cut, or the reverse, would match neither.
    QByteArray shortText;
    for (int i = 0; i < 2; ++i)
        shortText += "short " + QByteArray::number(i) + "\r\n";
    QByteArray longText;
    for (int i = 0; i < 20000; ++i)
        longText += "long line " + QByteArray::number(i) + "\r\n";

    if (lockedByOther) {
        // Reading access is enough for flock. The save opens the file anew, so its lock request
        // conflicts with this one, even though the child inherits this descriptor from the fork.
        const int held = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(held, LOCK_EX), 0);
        QCOMPARE(inChild([] { return true; }, [&] { return writeError(target, longText); }),
                 texts::cannotCreateFile(target));
        ::close(held);
        QCOMPARE(dir.read(QStringLiteral("list.txt")), old);
        return;
    }
    // The short save stops at its first write, after its file was opened
    // (and locked), while the long one runs: alone to its end where saves
    // take no lock, else waiting for the short one's.
    StoppedSave first([&] { return writeError(target, shortText); }, {SYS_write, SYS_pwrite64});
    // A save that never reached a write would make the rest of the test meaningless, so this is
    // checked first. Both calls are listed because a save may use either one to write.
    QVERIFY(first.isStopped());
    // Where it takes a lock, it is seen asking for it before the short one
    // goes on.
    StoppedSave second([&] { return writeError(target, longText); },
                       hardLinked ? std::initializer_list<long>{SYS_flock} : std::initializer_list<long>{});
    if (hardLinked) {
        // The second save is caught as it asks for the lock, then let go while the first still
        // holds it. So it really has to wait until the first has finished, and its long text comes
        // last.
        QVERIFY(second.isStopped());
        second.resume();
        QCOMPARE(first.finish(), QString());
        QCOMPARE(second.finish(), QString());
    } else {
        // The second save runs to its end while the first is still held at its first write. The
        // first then renames its file later, so its short text must be the final one.
        QCOMPARE(second.finish(), QString());
        QCOMPARE(first.finish(), QString());
    }
    // Whole: one text or the other, never a mix, under every name.
    const QByteArray now = dir.read(QStringLiteral("list.txt"));
    QVERIFY2(now == shortText || now == longText, qPrintable(QString::number(now.size())));
    // The one that ended last wins.
    QCOMPARE(now, hardLinked ? longText : shortText);
    // Both names must still lead to the same file after the two saves.
    if (hardLinked)
        QCOMPARE(dir.read(QStringLiteral("other.txt")), now);
}

void TestResultsFile::plantedLink_data()
{
    // Together the rows describe one rule. A link is refused only if its folder is both sticky and
    // writable by others, and the link belongs neither to the user who saves nor to the folder's
    // owner. The last four rows each change one of these points and must be saved. Linux can apply
    // a similar rule to links itself, but the result here must not depend on that setting.
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("refused");
    const uint root = 0;
    const uint nobody = 65534;
    QTest::newRow("another user's link in a sticky shared folder")
        << nobody << root << 01777 << true << true;
    QTest::newRow("another user's dangling link in a sticky shared folder")
        << nobody << root << 01777 << false << true;
    QTest::newRow("own link in a sticky shared folder") << root << root << 01777 << true << false;
    QTest::newRow("the sticky folder's owner's link") << nobody << nobody << 01777 << true << false;
    QTest::newRow("another user's link in a shared folder without sticky bit")
        << nobody << root << 0777 << true << false;
    QTest::newRow("another user's link in a sticky folder others cannot write")
        << nobody << root << 01755 << true << false;
}

void TestResultsFile::plantedLink()
{
    QFETCH(uint, linkOwner);
    QFETCH(uint, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(bool, targetExists);
    QFETCH(bool, refused);
    if (const QString why = noOtherUser(); !why.isEmpty())
        QSKIP(qPrintable("gives a link to another user: " + why));
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // Root's secret elsewhere, and a shared folder holding a link to it.
    QVERIFY(dir.makeDir(QStringLiteral("private")));
    const QString secret = dir.file(QStringLiteral("private/secret.txt"));
    if (targetExists) {
        QVERIFY(dir.makeFile(QStringLiteral("private/secret.txt"), "secret"));
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    }
    QVERIFY(dir.makeDir(QStringLiteral("shared")));
    const QByteArray shared = QFile::encodeName(dir.file(QStringLiteral("shared")));
    QCOMPARE(::chown(shared.constData(), folderOwner, folderOwner), 0);
    QCOMPARE(::chmod(shared.constData(), mode_t(folderMode)), 0);
    const QString link = dir.file(QStringLiteral("shared/list.txt"));
    QCOMPARE(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(link).constData()), 0);
    // lchown changes the link itself. A plain chown would follow it and give away the secret file,
    // or fail where that file does not exist.
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);

    QCOMPARE(writeError(link, "overwritten"), refused ? texts::cannotCreateFile(link) : QString());
    QVERIFY(QFileInfo(link).isSymLink());
    // A refusal must leave the file behind the link unchanged, and with a dangling link it must
    // not create that file either. In the rows that are not refused, the new bytes must have gone
    // through the link.
    if (refused && targetExists)
        QCOMPARE(dir.read(QStringLiteral("private/secret.txt")), "secret");
    else if (refused)
        QVERIFY(!QFileInfo::exists(secret));
    else
        QCOMPARE(dir.read(QStringLiteral("private/secret.txt")), "overwritten");
}

void TestResultsFile::killedSaveKeepsOldFile_data()
{
    QTest::addColumn<long>("systemCall");
    QTest::newRow("before the first byte") << long(SYS_write);
    QTest::newRow("after the last byte, before the sync") << long(SYS_fsync);
    // linkat can give a file without a name its place in a folder. Killed at its entry, the save
    // has all its bytes on disk but nothing to show in the folder.
    QTest::newRow("after the sync, before the rename") << long(SYS_linkat);
}

void TestResultsFile::killedSaveKeepsOldFile()
{
    QFETCH(long, systemCall);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray old("precious\r\n");
    QVERIFY(dir.makeFile(QStringLiteral("list.txt"), old));
    const QString target = dir.file(QStringLiteral("list.txt"));
    const QByteArray bytes(1 << 20, 'n');

    StoppedSave save([&] { return writeError(target, bytes); }, {systemCall});
    // False also when the save never reached the chosen call, so a row cannot pass without having
    // been killed at its point.
    QVERIFY(save.kill());
    QCOMPARE(dir.read(QStringLiteral("list.txt")), old);
    // A killed process cannot clean up after itself. With no extra entry left, the temporary file
    // can have had no name in the folder up to that moment.
    QCOMPARE(entries(dir), QStringList{"list.txt"});
}

#endif

void TestResultsFile::nameThatBreaksDisplay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line break") << "line1\nline2.txt" << "line1?line2.txt";
    QTest::newRow("carriage return") << "a\rb.txt" << "a?b.txt";
    QTest::newRow("tab") << "a\tb.txt" << "a?b.txt";
    // This row and the next take both ends of the range 1 to 0x1f. Zero is left out, because a
    // file name cannot contain it.
    QTest::newRow("first control character") << QString(QChar(1)) + ".txt" << "?.txt";
    QTest::newRow("last control character") << QString(QChar(0x1f)) + ".txt" << "?.txt";
    // Only the escape character itself is replaced; the printable [31m after it stays, and without
    // the escape a terminal shows it as plain text.
    QTest::newRow("escape") << "a\x1b[31m.txt" << "a?[31m.txt";
    QTest::newRow("delete") << "a\x7f.txt" << "a?.txt";
    QTest::newRow("C1 control") << "a" + QString(QChar(0x85)) + ".txt" << "a?.txt";
    QTest::newRow("line separator") << "a" + QString(QChar(0x2028)) + ".txt" << "a?.txt";
    // Such a character would turn the display order around, so the end of the name could look like
    // another extension.
    QTest::newRow("right-to-left override")
        << "evil" + QString(QChar(0x202e)) + "txt.exe.txt" << "evil?txt.exe.txt";
    QTest::newRow("isolate") << "a" + QString(QChar(0x2066)) + ".txt" << "a?.txt";
    // Each character gets its own question mark; a run is not drawn together into one.
    QTest::newRow("two of them") << "\n\n.txt" << "??.txt";
}

void TestResultsFile::nameThatBreaksDisplay()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // POSIX systems allow these names, so the refusal has to come from the save itself. The
    // message shows the path with the characters already replaced, as the raw ones would upset the
    // display of the error too.
    QCOMPARE(writeError(dir.file(name), "bytes"), texts::cannotCreateFile(dir.file(shown)));
    // The folder must stay empty: the name has to be refused before any file is made, a temporary
    // one included.
    QVERIFY(entries(dir).isEmpty());
}

void TestResultsFile::targetExists_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<bool>("exists");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("file") << "file" << true;
    QTest::newRow("empty file") << "empty file" << true;
    // A folder does not count as an existing file, and neither does a link to one.
    QTest::newRow("folder") << "folder" << false;
#ifndef Q_OS_WIN
    QTest::newRow("link to a file") << "link to file" << true;
    QTest::newRow("link to a folder") << "link to folder" << false;
    // Nothing can be read through such a link, but the name is taken, and with the option used
    // below it counts as a file. The same goes for the loop.
    QTest::newRow("link that leads nowhere") << "dangling" << true;
    QTest::newRow("link loop") << "loop" << true;
    QTest::newRow("fifo") << "fifo" << true;
#endif
}

void TestResultsFile::targetExists()
{
    QFETCH(QString, prepare);
    QFETCH(bool, exists);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString target = dir.file(QStringLiteral("list.txt"));
    // Made in every row, though only the link rows point at them. The link texts below are
    // relative, so they are resolved from the folder that holds list.txt.
    QVERIFY(dir.makeFile(QStringLiteral("other.txt"), "x"));
    QVERIFY(dir.makeDir(QStringLiteral("sub")));
    if (prepare == QLatin1String("file"))
        QVERIFY(dir.makeFile(QStringLiteral("list.txt"), "x"));
    else if (prepare == QLatin1String("empty file"))
        QVERIFY(dir.makeFile(QStringLiteral("list.txt")));
    else if (prepare == QLatin1String("folder"))
        QVERIFY(dir.makeDir(QStringLiteral("list.txt")));
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(target);
    if (prepare == QLatin1String("link to file"))
        QCOMPARE(::symlink("other.txt", native.constData()), 0);
    else if (prepare == QLatin1String("link to folder"))
        QCOMPARE(::symlink("sub", native.constData()), 0);
    else if (prepare == QLatin1String("dangling"))
        QCOMPARE(::symlink("/nowhere/created.txt", native.constData()), 0);
    else if (prepare == QLatin1String("loop"))
        QCOMPARE(::symlink("list.txt", native.constData()), 0);
    else if (prepare == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
#endif
    // AreFiles is what makes the dangling link and the loop give true; the expected values hold
    // for this choice only.
    QCOMPARE(platform::isExistingFile(target, platform::DanglingLinks::AreFiles), exists);
}

// Starts the tests with a core application only, so they run without a display. The .moc file
// below is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestResultsFile)
#include "tst_resultsfile.moc"
