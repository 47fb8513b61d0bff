#include "listing/resultsfile.h"
#include "platform/error.h"

#include "inchild.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace tabulo;

class TestResultsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withTxt_data();
    void withTxt();
    void bytes_data();
    void bytes();
    void write_data();
    void write();
    void writeThroughSymlink();
    void replacedFileKeepsOwner();
    void cannotCreate_data();
    void cannotCreate();
    void cannotCreateWithoutPermission_data();
    void cannotCreateWithoutPermission();
    void failingWriteKeepsOldFile();
};

// The message writeResultsFile threw, or "" when it wrote.
static QString writeError(const QString &target, const QByteArray &bytes)
{
    try {
        listing::writeResultsFile(target, bytes);
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

static QStringList entries(const TestDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot);
}

static mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void TestResultsFile::withTxt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/home/u/list" << "/home/u/list.txt";
    QTest::newRow("bare name") << "list" << "list.txt";
    QTest::newRow("already .txt") << "/home/u/list.txt" << "/home/u/list.txt";
    QTest::newRow("capitals") << "/home/u/LIST.TXT" << "/home/u/LIST.TXT";
    QTest::newRow("mixed case") << "notes.Txt" << "notes.Txt";
    QTest::newRow("in the middle of the name") << "/home/u/list.txt.bak" << "/home/u/list.txt.bak";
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

void TestResultsFile::bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("line breaks kept") << "a.txt\r\nb.avi\r\n" << QByteArray("a.txt\r\nb.avi\r\n");
    QTest::newRow("last line without break") << "a\r\nb" << QByteArray("a\r\nb");
    QTest::newRow("cyrillic as UTF-8, no BOM")
        << "Отчёт" << QByteArray("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82");
}

void TestResultsFile::bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(listing::resultsFileBytes(text), expected);
}

void TestResultsFile::write_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("new file") << false << 0 << QByteArray("a.txt\r\nb.avi\r\n");
    QTest::newRow("new empty file") << false << 0 << QByteArray();
    QTest::newRow("longer file cut to the new bytes") << true << 0644 << QByteArray("short");
    QTest::newRow("empty pane empties a file") << true << 0644 << QByteArray();
    QTest::newRow("owner-only permissions kept") << true << 0600 << QByteArray("x\r\n");
    QTest::newRow("group-readable permissions kept") << true << 0640 << QByteArray("x\r\n");
    QTest::newRow("writable by all kept") << true << 0666 << QByteArray("x\r\n");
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
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    }
    QCOMPARE(writeError(target, bytes), QString());
    QCOMPARE(dir.read(QStringLiteral("list.txt")), bytes);
    if (existing)
        QCOMPARE(modeOf(target), mode_t(mode));
    QCOMPARE(entries(dir), QStringList{QStringLiteral("list.txt")});
}

void TestResultsFile::writeThroughSymlink()
{
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.makeFile(QStringLiteral("real/list.txt"), "old bytes"));
    QCOMPARE(::chmod(QFile::encodeName(dir.file(QStringLiteral("real/list.txt"))).constData(), 0640), 0);
    // A relative link in another folder, through a second link.
    QVERIFY(QFile::link(QStringLiteral("real/list.txt"), dir.file(QStringLiteral("hop"))));
    QVERIFY(dir.makeDir(QStringLiteral("links")));
    QVERIFY(QFile::link(QStringLiteral("../hop"), dir.file(QStringLiteral("links/list.txt"))));

    QCOMPARE(writeError(dir.file(QStringLiteral("links/list.txt")), "new"), QString());
    QCOMPARE(dir.read(QStringLiteral("real/list.txt")), "new");
    QVERIFY(QFileInfo(dir.file(QStringLiteral("links/list.txt"))).isSymLink());
    QVERIFY(QFileInfo(dir.file(QStringLiteral("hop"))).isSymLink());
    QCOMPARE(modeOf(dir.file(QStringLiteral("real/list.txt"))), mode_t(0640));
    QCOMPARE(entries(dir), QStringList({"hop", "links", "real"}));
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
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.makeFile(QStringLiteral("theirs.txt"), "old"));
    const QByteArray native = QFile::encodeName(dir.file(QStringLiteral("theirs.txt")));
    QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    QCOMPARE(writeError(dir.file(QStringLiteral("theirs.txt")), "new"), QString());
    struct stat st = {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    QCOMPARE(dir.read(QStringLiteral("theirs.txt")), "new");
}

void TestResultsFile::cannotCreate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prepare");
    QTest::newRow("folder of that name") << "out.txt" << "dir";
    QTest::newRow("read-only file") << "out.txt" << "0444";
    QTest::newRow("owner read-only file") << "out.txt" << "0400";
    QTest::newRow("no permission bits at all") << "out.txt" << "0000";
    QTest::newRow("link to a read-only file") << "link.txt" << "link to 0444";
    QTest::newRow("link loop") << "loop.txt" << "loop";
    QTest::newRow("missing folder on the path") << "nowhere/out.txt" << "";
    QTest::newRow("file as a folder on the path") << "plain/out.txt" << "plain file";
    QTest::newRow("fifo") << "pipe.txt" << "fifo";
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
    } else if (prepare.startsWith(u'0')) {
        QVERIFY(dir.makeFile(name, old));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(prepare.toUInt(nullptr, 8))), 0);
        kept = name;
    } else if (prepare == QLatin1String("link to 0444")) {
        QVERIFY(dir.makeFile(QStringLiteral("real.txt"), old));
        QCOMPARE(::chmod(QFile::encodeName(dir.file(QStringLiteral("real.txt"))).constData(), 0444), 0);
        QVERIFY(QFile::link(QStringLiteral("real.txt"), target));
        kept = QStringLiteral("real.txt");
    } else if (prepare == QLatin1String("loop")) {
        QVERIFY(QFile::link(name, target));
    } else if (prepare == QLatin1String("plain file")) {
        QVERIFY(dir.makeFile(QStringLiteral("plain"), old));
        kept = QStringLiteral("plain");
    } else if (prepare == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    }
    const QStringList before = entries(dir);

    QCOMPARE(writeError(target, "new bytes"), "Cannot create file " + target);
    if (!kept.isEmpty())
        QCOMPARE(dir.read(kept), old);
    QCOMPARE(entries(dir), before);
}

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

    const QString message = inChild(asNobody, [&] { return writeError(target, "new bytes"); });
    QCOMPARE(message, "Cannot create file " + target);
    if (existing)
        QCOMPARE(dir.read(name), old);
    QCOMPARE(entries(dir), before);
}

void TestResultsFile::failingWriteKeepsOldFile()
{
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray old(1000, 'o');
    QVERIFY(dir.makeFile(QStringLiteral("list.txt"), old));
    const QString target = dir.file(QStringLiteral("list.txt"));

    // The child may write 4 KiB per file: a full disk for a 1 MiB results file.
    const QString message = inChild([] { return withFileSizeLimit(4096); },
                                    [&] { return writeError(target, QByteArray(1 << 20, 'n')); });
    QCOMPARE(message, "Stream write error");
    QCOMPARE(dir.read(QStringLiteral("list.txt")), old);
    QCOMPARE(entries(dir), QStringList{QStringLiteral("list.txt")});

    // The same limit lets a small file through, so the limit is what failed.
    const QString small = inChild([] { return withFileSizeLimit(4096); },
                                  [&] { return writeError(target, "fits"); });
    QCOMPARE(small, QString());
    QCOMPARE(dir.read(QStringLiteral("list.txt")), "fits");
}

QTEST_GUILESS_MAIN(TestResultsFile)
#include "tst_resultsfile.moc"
