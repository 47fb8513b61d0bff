// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/entrylookup.h"
#include "core/error.h"
#include "platform/filesystem.h"

#include "core/masks.h"
#include "core/names.h"
#include "platform/samename.h"
#include "texts/texts.h"
#include "testdir.h"
#ifndef Q_OS_WIN
#include "inchild.h"
#include "notypedisk.h"
#endif

#include <QTest>

#include <algorithm>
#include <optional>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace tabulo;
using namespace Qt::StringLiterals;

namespace {

QStringList names(const platform::NameList &list)
{
    QStringList out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out << list.shown(i);
    return out;
}

#ifndef Q_OS_WIN
QByteArray native(const TestDir &dir, const char *name)
{
    return QFile::encodeName(dir.path()) + '/' + name;
}
#endif

} // namespace

class TestFileSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nativeNames_data();
    void nativeNames();
    void isUnder_data();
    void isUnder();
#ifndef Q_OS_WIN
    // Names by their bytes, dot-files, links, fifos, sockets, permission
    // bits and /proc: what POSIX folders hold (tst_windows lists Windows').
    void listFolders();
    void walkClosesFolderOnThrow();
#endif
    void holdsMoreThan_data();
    void holdsMoreThan();
#ifndef Q_OS_WIN
    void renameFolder_data();
    void renameFolder();
#endif
    void pattern_data();
    void pattern();
#ifndef Q_OS_WIN
    void contentRule();
#endif
    void mask_data();
    void mask();
    void sortOrder();
#ifndef Q_OS_WIN
    void entriesOfEveryKind_data();
    void entriesOfEveryKind();
#endif
    void readCanBeStopped();
    void unreadableFolderGivesNothing();
#ifndef Q_OS_WIN
    void oddNames();
#endif
    void size_data();
    void size();
    void sizeByName_data();
    void sizeByName();
    void sizeOfVanishedFile();
#ifndef Q_OS_WIN
    void sizeOfFifoDoesNotBlock();
#endif
};

// Every byte string survives the trip through text, and its shown form
// replaces exactly the bytes that are no valid UTF-8.
void TestFileSystem::nativeNames_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("shown");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("a.txt") << "a.txt";
    QTest::newRow("cyrillic") << QByteArray("\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe") << "Фото";
#ifndef Q_OS_WIN
    // Bytes that are no UTF-8: no Windows name holds them.
    QTest::newRow("cp1251") << QByteArray("\xcf\xe0\xef\xea\xe0 cp1251") << bad.repeated(5) + " cp1251";
    QTest::newRow("first byte invalid") << QByteArray("\x80x") << bad + "x";
    QTest::newRow("last byte invalid") << QByteArray("x\xff") << "x" + bad;
    QTest::newRow("cut sequence at end") << QByteArray("x\xd0") << "x" + bad;
    QTest::newRow("cut 4-byte sequence") << QByteArray("\xf0\x9f\x98") << bad.repeated(3);
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << bad.repeated(2);
    QTest::newRow("overlong 3-byte") << QByteArray("\xe0\x80\xaf") << bad.repeated(3);
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80") << bad.repeated(3);
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << bad.repeated(4);
#endif
    QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80.jpg") << QString::fromUtf8("\xf0\x9f\x98\x80.jpg");
    QTest::newRow("U+10FFFF") << QByteArray("\xf4\x8f\xbf\xbf") << QString::fromUcs4(U"\U0010FFFF", 1);
    QTest::newRow("line break") << QByteArray("a\nb") << "a?b";
    QTest::newRow("right-to-left override") << QByteArray("evil\xe2\x80\xaetxt.exe") << "evil?txt.exe";
    QTest::newRow("embedding U+202A") << QByteArray("\xe2\x80\xaa") << "?";
    QTest::newRow("isolate U+2066") << QByteArray("\xe2\x81\xa6") << "?";
    QTest::newRow("pop isolate U+2069") << QByteArray("\xe2\x81\xa9") << "?";
    QTest::newRow("U+2065 stays") << QByteArray("\xe2\x81\xa5") << QString(QChar(0x2065));
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8") << "a?";
}

void TestFileSystem::nativeNames()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, shown);
    QCOMPARE(core::toNative(core::fromNative(native)), native);
    QCOMPARE(core::displayName(native), shown);
    QCOMPARE(core::displayName(core::displayName(native)), shown);
}

void TestFileSystem::isUnder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("under");
    QTest::newRow("itself") << "/a/b" << "/a/b" << true;
    QTest::newRow("child") << "/a/b/c" << "/a/b" << true;
    QTest::newRow("same prefix, other folder") << "/a/bc" << "/a/b" << false;
    QTest::newRow("parent") << "/a" << "/a/b" << false;
    QTest::newRow("below the root") << "/a" << "/" << true;
    QTest::newRow("the root") << "/" << "/" << true;
    QTest::newRow("folder with trailing slash") << "/a/b" << "/a/" << true;
    QTest::newRow("empty folder") << "/a" << "" << false;
    QTest::newRow("case") << "/A/b" << "/a" << !core::caseSensitiveFileNames();
}

void TestFileSystem::isUnder()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, under);
    QCOMPARE(platform::isUnder(path, folder), under);
}

#ifndef Q_OS_WIN
// Folders as the tree lists them: their own bytes, no hidden ones, links to
// folders but no other links.
static int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// A callback that throws ends the walk; the folder it read is closed all
// the same, so that a thousand such walks do not run out of descriptors.
void TestFileSystem::walkClosesFolderOnThrow()
{
    TestDir dir;
    QVERIFY(dir.makeFile(QStringLiteral("a.txt")));
    const int before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        const auto stop = [](QByteArrayView) -> bool { throw core::Error(QStringLiteral("stop")); };
        QVERIFY_THROWS_EXCEPTION(core::Error, platform::eachEntry(dir.path(), platform::EntryKind::File, stop));
    }
    QCOMPARE(openDescriptors(), before);
}
#endif

// Every entry counts, hidden ones and folders too; the walk stops one past
// the limit.
void TestFileSystem::holdsMoreThan_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("more");
    QTest::newRow("empty") << 0 << 0 << false;
    QTest::newRow("one, limit 0") << 1 << 0 << true;
    QTest::newRow("at the limit") << 3 << 3 << false;
    QTest::newRow("one past") << 4 << 3 << true;
}

void TestFileSystem::holdsMoreThan()
{
    QFETCH(int, entries);
    QFETCH(int, limit);
    QFETCH(bool, more);
    TestDir dir;
    // A hidden file, a folder, then plain files.
    for (int i = 0; i < entries; ++i) {
        if (i == 0)
            QVERIFY(dir.makeFile(QStringLiteral(".hidden")));
        else if (i == 1)
            QVERIFY(dir.makeDir(QStringLiteral("sub")));
        else
            QVERIFY(dir.makeFile(QString::number(i)));
    }
    QCOMPARE(platform::holdsMoreThan(dir.path(), limit), more);
}

#ifndef Q_OS_WIN
void TestFileSystem::listFolders()
{
    TestDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    const QList<QByteArray> folders{"plain", "\xcf\xe0\xef\xea\xe0 cp1251", "line\nbreak", "star*?", "evil\xe2\x80\xaegpj.exe"};
    for (const QByteArray &f : folders)
        QCOMPARE(::mkdir((base + f).constData(), 0755), 0);
    QCOMPARE(::mkdir((base + ".hidden").constData(), 0755), 0);
    QVERIFY(dir.makeFile("file"));
    QCOMPARE(::symlink("plain", (base + "link-to-folder").constData()), 0);
    QCOMPARE(::symlink("file", (base + "link-to-file").constData()), 0);
    QCOMPARE(::symlink("nowhere", (base + "dangling").constData()), 0);
    QCOMPARE(::symlink("loop", (base + "loop").constData()), 0);
    QCOMPARE(::mkfifo((base + "fifo").constData(), 0600), 0);

    std::vector<QByteArray> listed = platform::listFolders(dir.path());
    std::sort(listed.begin(), listed.end());
    QList<QByteArray> expected = folders;
    expected << "link-to-folder";
    std::sort(expected.begin(), expected.end());
    QCOMPARE(QList<QByteArray>(listed.begin(), listed.end()), expected);
    for (const QByteArray &f : expected)
        QVERIFY2(platform::isListedFolder(dir.path(), f), f.constData());
    for (const char *f : {".hidden", "file", "link-to-file", "dangling", "loop", "fifo", "gone", "", ".", ".."})
        QVERIFY2(!platform::isListedFolder(dir.path(), f), f);
    QVERIFY(platform::listFolders(QStringLiteral("/nonexistent/folder")).empty());
}

void TestFileSystem::renameFolder_data()
{
    QTest::addColumn<QByteArray>("folder");   // the one renamed, in the temporary folder
    QTest::addColumn<QString>("newName");     // fromNative text
    QTest::addColumn<QByteArray>("renamedTo"); // the entry made; empty when refused
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("nobody"); // tried by the user nobody, whom permissions stop

    const auto text = [](const QByteArray &native) { return core::fromNative(native); };
    const QByteArray cp1251("\xcf\xe0\xef\xea\xe0");
    QTest::newRow("renamed") << QByteArray("old") << "new" << QByteArray("new") << "" << false;
    QTest::newRow("cyrillic") << QByteArray("old") << "Папка" << QByteArray("Папка") << "" << false;
    QTest::newRow("same name: nothing to do") << QByteArray("old") << "old" << QByteArray("old") << "" << false;
    QTest::newRow("invalid bytes in the new name kept") << QByteArray("old") << text(cp1251 + " new")
                                                        << cp1251 + " new" << "" << false;
    QTest::newRow("folder with invalid bytes") << cp1251 << "fixed" << QByteArray("fixed") << "" << false;
    QTest::newRow("right-to-left override taken as it is")
        << QByteArray("old") << "evil\u202Egpj.exe" << QByteArray("evil\xe2\x80\xaegpj.exe") << "" << false;
    QTest::newRow("255 bytes, the longest name") << QByteArray("old") << QString(255, u'n')
                                                 << QByteArray(255, 'n') << "" << false;
    QTest::newRow("256 bytes") << QByteArray("old") << QString(256, u'n') << QByteArray()
                               << texts::renameFailed(QString(256, u'n')) << false;
    QTest::newRow("empty") << QByteArray("old") << "" << QByteArray() << texts::renameFailed(QString()) << false;
    QTest::newRow("dot") << QByteArray("old") << "." << QByteArray() << texts::renameFailed(QStringLiteral(".")) << false;
    QTest::newRow("dot dot") << QByteArray("old") << ".." << QByteArray() << texts::renameFailed(QStringLiteral("..")) << false;
    QTest::newRow("separator") << QByteArray("old") << "a/b" << QByteArray() << texts::renameFailed(QStringLiteral("a/b")) << false;
    QTest::newRow("nul") << QByteArray("old") << QString("a") + QChar(0) + "b" << QByteArray()
                         << texts::renameFailed(QStringLiteral("a?b")) << false;
    QTest::newRow("taken by an empty folder") << QByteArray("old") << "empty" << QByteArray()
                                              << texts::renameFailed(QStringLiteral("empty")) << false;
    QTest::newRow("taken by a file") << QByteArray("old") << "file.txt" << QByteArray()
                                     << texts::renameFailed(QStringLiteral("file.txt")) << false;
    QTest::newRow("taken by a dangling link") << QByteArray("old") << "dangling" << QByteArray()
                                              << texts::renameFailed(QStringLiteral("dangling")) << false;
    QTest::newRow("folder gone") << QByteArray("gone") << "new" << QByteArray() << texts::renameFailed(QStringLiteral("new")) << false;
    QTest::newRow("a file, not a folder") << QByteArray("file.txt") << "new" << QByteArray()
                                          << texts::renameFailed(QStringLiteral("new")) << false;
    QTest::newRow("message shows the name as shown")
        << QByteArray("old") << "a/\nb" + text("\xff") << QByteArray() << texts::renameFailed(QStringLiteral("a/?b\uFFFD")) << false;
    QTest::newRow("parent not writable") << QByteArray("old") << "new" << QByteArray()
                                         << texts::renameFailed(QStringLiteral("new")) << true;
}

void TestFileSystem::renameFolder()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, newName);
    QFETCH(QByteArray, renamedTo);
    QFETCH(QString, error);
    QFETCH(bool, nobody);
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // Open to others but not writable by them, so that nobody may look in
    // and is refused the rename.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray base = QFile::encodeName(dir.path()) + '/';
    for (const QByteArray &f : {QByteArray("old"), QByteArray("empty"), QByteArray("\xcf\xe0\xef\xea\xe0")})
        QCOMPARE(::mkdir((base + f).constData(), 0755), 0);
    QVERIFY(dir.makeFile("old/inside.txt"));
    QVERIFY(dir.makeFile("file.txt"));
    QCOMPARE(::symlink("nowhere", (base + "dangling").constData()), 0);
    const QString from = core::fromNative(base + folder);

    const auto attempt = [&]() -> QString {
        try {
            return QStringLiteral("renamed to ") + platform::renameFolder(from, newName);
        } catch (const core::Error &e) {
            return e.message();
        }
    };
    if (const QString why = nobody ? noOtherUser() : QString(); !why.isEmpty())
        QSKIP(qPrintable("acts as another user: " + why));
    const QString got = nobody ? inChild(asNobody, attempt) : attempt();

    struct stat st;
    if (error.isEmpty()) {
        QCOMPARE(got, QStringLiteral("renamed to ") + core::fromNative(base + renamedTo));
        QCOMPARE(::lstat((base + renamedTo).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        if (renamedTo != folder)
            QCOMPARE(::lstat((base + folder).constData(), &st), -1);
    } else {
        QCOMPARE(got, error);
        // Nothing moved, nothing replaced.
        QCOMPARE(::lstat((base + folder).constData(), &st), folder == "gone" ? -1 : 0);
        if (folder == "old")
            QVERIFY(QFile::exists(dir.file("old/inside.txt")));
        QCOMPARE(::lstat((base + "empty").constData(), &st), 0);
        QCOMPARE(::lstat((base + "dangling").constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(dir.read("file.txt"), QByteArray());
    }
}

#endif

void TestFileSystem::pattern_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    QTest::newRow("*.* with extension") << "a.txt" << "*.*" << true;
    QTest::newRow("*.* without extension") << "README" << "*.*" << true;
    QTest::newRow("* all") << "x" << "*" << true;
    QTest::newRow("extension") << "a.txt" << "*.txt" << true;
    QTest::newRow("extension, other case") << "A.TXT" << "*.txt" << true;
    QTest::newRow("extension, cyrillic case") << "ФАЙЛ.ТХТ" << "*.тхт" << true;
    QTest::newRow("wrong extension") << "a.txt.bak" << "*.txt" << false;
    QTest::newRow("? one character") << "a1.txt" << "a?.txt" << true;
    QTest::newRow("? not zero characters") << "a.txt" << "a?.txt" << false;
    QTest::newRow("prefix then .*, no extension") << "abc" << "a*.*" << true;
    QTest::newRow("prefix then .*, other start") << "bc" << "a*.*" << false;
    QTest::newRow("exact name") << "list.txt" << "list.txt" << true;
    QTest::newRow("stars backtrack") << "aXbXc" << "*b*c" << true;
    QTest::newRow("stars fail") << "aXbXd" << "*b*c" << false;
    QTest::newRow("empty pattern") << "a" << "" << false;
    QTest::newRow("? one character beyond the BMP") << "\U0001F600.jpg" << "?.jpg" << true;
    QTest::newRow("? not half a character") << "\U0001F600.jpg" << "??.jpg" << false;
    QTest::newRow("case beyond the BMP") << "\U00010428.txt" << "\U00010400.TXT" << true;
}

void TestFileSystem::pattern()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    QCOMPARE(core::matchesPattern(name, pattern), match);
}

#ifndef Q_OS_WIN
void TestFileSystem::contentRule()
{
    TestDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.makeFile("plain.txt", "abc"));
    QVERIFY(dir.makeFile("noext"));
    QVERIFY(dir.makeFile(".hidden"));
    QVERIFY(dir.makeDir("folder.txt"));
    QVERIFY(QFile::link(dir.file("plain.txt"), dir.file("link-to-file")));
    QVERIFY(QFile::link(dir.file("folder.txt"), dir.file("link-to-folder")));
    QVERIFY(QFile::link(dir.file("nowhere"), dir.file("dangling")));
    QCOMPARE(::mkfifo(native(dir, "fifo").constData(), 0600), 0);

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = native(dir, "socket");
    QVERIFY(size_t(sockPath.size()) < sizeof addr.sun_path);
    qstrcpy(addr.sun_path, sockPath.constData());
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    QCOMPARE(names(platform::listFiles(dir.path(), {"*.*"})),
             QStringList({"link-to-file", "noext", "plain.txt"}));
    ::close(sock);
}

#endif

void TestFileSystem::mask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("start mask") << "*.*" << QStringList{"a.TXT", "b.doc", "c.txt", "d"};
    QTest::newRow("one pattern, any case") << "*.txt" << QStringList{"a.TXT", "c.txt"};
    QTest::newRow("several patterns merged and sorted") << "*.doc;*.txt"
                                                        << QStringList{"a.TXT", "b.doc", "c.txt"};
    QTest::newRow("overlapping patterns list once") << "*.txt;c*" << QStringList{"a.TXT", "c.txt"};
    QTest::newRow("empty parts ignored") << ";*.doc;" << QStringList{"b.doc"};
    QTest::newRow("nothing matches") << "*.zip" << QStringList{};
}

void TestFileSystem::mask()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, listed);
    TestDir dir;
    for (const char *name : {"a.TXT", "b.doc", "c.txt", "d"})
        QVERIFY(dir.makeFile(name));
    QCOMPARE(names(platform::listFiles(dir.path(), core::splitMask(mask))), listed);
}

void TestFileSystem::sortOrder()
{
    TestDir dir;
#ifdef Q_OS_WIN // one file for names equal but for case
    for (const char *name : {"b", "a", "A.txt", "Яблоко", "арбуз", "10", "9"})
        QVERIFY(dir.makeFile(QString::fromUtf8(name)));
    QCOMPARE(names(platform::listFiles(dir.path(), {"*.*"})),
             QStringList({"9", "10", "a", "A.txt", "b", "арбуз", "Яблоко"}));
#else
    for (const char *name : {"b", "B", "a", "A.txt", "a.txt", "Яблоко", "арбуз", "10", "9"})
        QVERIFY(dir.makeFile(QString::fromUtf8(name)));
    QCOMPARE(names(platform::listFiles(dir.path(), {"*.*"})),
             QStringList({"9", "10", "a", "A.txt", "a.txt", "B", "b", "арбуз", "Яблоко"}));
#endif
}

#ifndef Q_OS_WIN
void TestFileSystem::entriesOfEveryKind_data()
{
    QTest::addColumn<bool>("withoutTypes");
    QTest::addColumn<int>("files");
    const int batch = int(platform::EntryLookup::BatchSize);
    for (const bool without : {false, true}) {
        const char *disk = without ? "entries without types" : "entries with types";
        QTest::addRow("%s, a few files", disk) << without << 3;
        // Beside the files: a folder, three links, a fifo and ext2's
        // lost+found, each looked up where the entries give no types.
        QTest::addRow("%s, a batch of lookups less one", disk) << without << batch - 7;
        QTest::addRow("%s, a batch of lookups", disk) << without << batch - 6;
        QTest::addRow("%s, a batch of lookups and one", disk) << without << batch - 5;
    }
}

// Files, folders, links of each kind and a fifo are told apart alike where
// the folder's entries give their types (a link's only that it is one) and
// where they give none, so that every entry is looked up, the lookups
// filling a batch or going one past it.
void TestFileSystem::entriesOfEveryKind()
{
    QFETCH(bool, withoutTypes);
    QFETCH(int, files);
    std::optional<NoTypeDisk> disk;
    std::optional<TestDir> plain;
    const TestDir *dir = nullptr;
    if (withoutTypes) {
        disk.emplace();
        if (!disk->isMounted())
            QSKIP(qPrintable("no ext2 image can be mounted here: " + disk->whyNot()));
        dir = &*disk;
    } else {
        dir = &plain.emplace();
    }
    const QByteArray at = QFile::encodeName(dir->path()) + '/';
    QStringList expectedFiles;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f%1").arg(i, 5, 10, QChar(u'0'));
        QVERIFY(dir->makeFile(name));
        expectedFiles << name;
    }
    QVERIFY(dir->makeDir(QStringLiteral("folder")));
    QCOMPARE(::symlink("f00000", (at + "to-file").constData()), 0);
    QCOMPARE(::symlink("folder", (at + "to-folder").constData()), 0);
    QCOMPARE(::symlink("nowhere", (at + "dangling").constData()), 0);
    QCOMPARE(::mkfifo((at + "fifo").constData(), 0644), 0);
    QVERIFY(dir->makeFile(QStringLiteral(".hidden")));
    expectedFiles << QStringLiteral("to-file");
    QCOMPARE(names(platform::listFiles(dir->path(), {QStringLiteral("*")})), expectedFiles);
    std::vector<QByteArray> folders = platform::listFolders(dir->path());
    std::sort(folders.begin(), folders.end());
    // ext2 makes its lost+found.
    std::vector<QByteArray> expectedFolders = {"folder", "to-folder"};
    if (withoutTypes)
        expectedFolders.insert(expectedFolders.begin() + 1, "lost+found");
    QCOMPARE(folders, expectedFolders);
}

#endif

void TestFileSystem::readCanBeStopped()
{
    TestDir dir;
    for (int i = 0; i < 101; ++i)
        QVERIFY(dir.makeFile(QString::number(i) + (i % 2 ? ".txt" : ".avi")));
    // Asked once a file, with the names that match so far.
    std::vector<std::size_t> seen;
    QCOMPARE(platform::listFiles(dir.path(), {"*.avi"}, [&seen](std::size_t names) {
        seen.push_back(names);
        return true;
    }).size(), std::size_t(51));
    QCOMPARE(seen.size(), std::size_t(101));
    QCOMPARE(seen.back(), std::size_t(51));
    // A stop at the last file still gives nothing.
    int asked = 0;
    QVERIFY(platform::listFiles(dir.path(), {"*.*"}, [&asked](std::size_t) { return ++asked < 101; }).empty());
    QCOMPARE(asked, 101);
}

void TestFileSystem::unreadableFolderGivesNothing()
{
    QVERIFY(platform::listFiles(QStringLiteral("/nonexistent/folder"), {"*.*"}).empty());
}

#ifndef Q_OS_WIN
void TestFileSystem::oddNames()
{
    TestDir dir;
    const QByteArray invalid("bad\xff\xfe.txt");
    const QByteArray newline("two\nlines.txt");
    const QByteArray foreign("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x84.txt"); // CJK and an emoji
    for (const QByteArray &n : {invalid, newline, foreign})
        QVERIFY(dir.makeNative(n, "12345"));
    const platform::NameList list = platform::listFiles(dir.path(), {"*.*"});
    QCOMPARE(list.size(), size_t(3));
    QCOMPARE(list.shown(0), QStringLiteral("bad\uFFFD\uFFFD.txt"));
    QCOMPARE(list.native(0).toByteArray(), invalid);
    QCOMPARE(list.shown(1), QStringLiteral("two?lines.txt"));
    QCOMPARE(list.native(1).toByteArray(), newline);
    QCOMPARE(list.shown(2), QString::fromUtf8(foreign));
    const platform::FileSizeReader folder(dir.path());
    for (std::size_t i = 0; i < list.size(); ++i)
        QCOMPARE(folder.fileSize(list.native(i)), quint64(5));
}

#endif

void TestFileSystem::size_data()
{
    QTest::addColumn<qint64>("length");
    QTest::newRow("empty") << qint64(0);
    QTest::newRow("512 bytes") << qint64(512);
    QTest::newRow("4 GiB exactly") << (qint64(4) << 30);
    QTest::newRow("5 GiB") << (qint64(5) << 30);
}

void TestFileSystem::size()
{
    QFETCH(qint64, length);
    TestDir dir;
    QVERIFY(dir.makeFile("f"));
    QVERIFY(QFile::resize(dir.file("f"), length)); // sparse: no disk space used
    const platform::FileSizeReader folder(dir.path());
    QCOMPARE(folder.fileSize("f"), quint64(length));
#ifndef Q_OS_WIN // a link there is a shortcut file of its own
    QVERIFY(QFile::link(dir.file("f"), dir.file("link")));
    QCOMPARE(folder.fileSize("link"), quint64(length));
#endif
}

// The name reaches the system exactly as the view holds it: no byte more,
// none less, whether or not a NUL follows it in memory.
void TestFileSystem::sizeByName_data()
{
    QTest::addColumn<QByteArray>("onDisk");  // a file of 7 bytes; empty: none
    QTest::addColumn<QByteArray>("bytes");   // the buffer the name is taken from
    QTest::addColumn<int>("length");         // how much of it is the name
    QTest::addColumn<QString>("shownError"); // the name in the error; null: the size is found
    const QByteArray longest(255, 'b');
    QTest::newRow("254 bytes") << QByteArray(254, 'a') << QByteArray(254, 'a') << 254 << QString();
    QTest::newRow("255 bytes, the longest a folder holds") << longest << longest << 255 << QString();
    QTest::newRow("255 bytes of a longer buffer") << longest << longest + "more" << 255 << QString();
    QTest::newRow("256 bytes name nothing") << longest << longest + 'b' << 256 << QString(longest + 'b');
    QTest::newRow("no NUL after the name") << QByteArray("f.txt") << QByteArray("f.txtXYZ") << 5 << QString();
    QTest::newRow("a prefix of a file's name") << QByteArray("f.txt") << QByteArray("f.txt") << 4 << "f.tx";
    QTest::newRow("a NUL inside names no other file") << QByteArray("a") << QByteArray("a\0b", 3) << 3 << "a?b";
    QTest::newRow("empty") << QByteArray("a") << QByteArray() << 0 << QString(u""_s);
    QTest::newRow("invalid bytes") << QByteArray("bad\xff.txt") << QByteArray("bad\xff.txt") << 8 << QString();
    QTest::newRow("vanished, invalid bytes shown")
        << QByteArray() << QByteArray("gone\xff.txt") << 9 << "gone\uFFFD.txt";
    QTest::newRow("vanished, line break shown as ?")
        << QByteArray() << QByteArray("two\nlines") << 9 << "two?lines";
    QTest::newRow("vanished, right-to-left override shown as ?")
        << QByteArray() << QByteArray("evil\xe2\x80\xaetxt.exe") << 14 << "evil?txt.exe";
}

void TestFileSystem::sizeByName()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(QString, shownError);
    TestDir dir;
    if (!onDisk.isEmpty())
        QVERIFY(dir.makeNative(onDisk, "1234567"));
    const platform::FileSizeReader folder(dir.path());
    const QByteArrayView name(bytes.constData(), length);
    if (shownError.isNull()) {
        QCOMPARE(folder.fileSize(name), quint64(7));
        return;
    }
    try {
        folder.fileSize(name);
        QFAIL("no error raised");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), texts::cannotOpenFile(dir.path(), shownError.toUtf8()));
    }
}

void TestFileSystem::sizeOfVanishedFile()
{
    TestDir dir;
    const platform::FileSizeReader folder(dir.path());
    try {
        folder.fileSize("gone.txt");
        QFAIL("no error raised");
    } catch (const core::Error &e) {
        QCOMPARE(e.message(), texts::cannotOpenFile(dir.path(), "gone.txt"));
    }
    QVERIFY(dir.makeDir("sub"));
    QVERIFY_THROWS_EXCEPTION(core::Error, folder.fileSize("sub"));
}

#ifndef Q_OS_WIN
void TestFileSystem::sizeOfFifoDoesNotBlock()
{
    TestDir dir;
    QCOMPARE(::mkfifo(native(dir, "fifo").constData(), 0600), 0);
    // Opening a fifo with no writer would block here for ever.
    QCOMPARE(platform::FileSizeReader(dir.path()).fileSize("fifo"), quint64(0));
}
#endif

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
