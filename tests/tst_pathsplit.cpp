// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pathsplit.h"
#include "core/paths.h"

#include <QDir>
#include <QSet>
#include <QTest>

using tabulo::core::PathStyle;
using tabulo::core::splitPath;

Q_DECLARE_METATYPE(PathStyle)

namespace {

// A made-up disk: a current directory, each drive's current folder, a home
// folder and sets of existing files and folders. It records what it is asked.
struct FakeDisk
{
    explicit FakeDisk(PathStyle pathStyle)
        : style(pathStyle)
    {
        if (style == PathStyle::Posix) {
            files = {"/home/u/docs/a.txt", "/srv/list.txt", "/srv/.hidden", "/srv/star*.txt",
                     "/home/u/notes.txt"};
            folders = {"/", "/srv", "/srv/data", "/srv/Фото 2024?", "/home/u", "/home/u/sub",
                       "/home/u/docs", "/home/u/docs/alpha", "/home/u/docs/~"};
        } else {
            files = {"c:\\work\\a.txt", "d:\\games\\save.dat", "\\\\srv\\pub\\doc\\r.txt"};
            folders = {"c:\\work", "c:\\work\\old", "d:\\games", "\\\\srv\\pub\\doc"};
        }
    }

    // Relative paths are taken in the current directory; a Windows disk
    // ignores letter case, a Posix one does not.
    QString key(const QString &path) const
    {
        if (style == PathStyle::Posix)
            return QDir::cleanPath(path.startsWith(u'/') ? path : posixCurrent + u'/' + path);
        QString k = path.toLower().replace(u'/', u'\\');
        if (k.size() > 2 && k[1] == u':' && k[2] != u'\\')
            k.insert(2, k[0] == u'd' ? "\\games\\" : "\\work\\");
        // "." and ".." go as the system resolves them; a share keeps its "\\".
        const bool share = k.startsWith(u"\\\\");
        k = QDir::cleanPath(QString(k).replace(u'\\', u'/')).replace(u'/', u'\\');
        if (share && !k.startsWith(u"\\\\"))
            k.prepend(u'\\');
        while (k.size() > 3 && k.endsWith(u'\\'))
            k.chop(1);
        return k;
    }

    tabulo::core::PathProbes probes()
    {
        tabulo::core::PathProbes p;
        p.currentDirectory = [this] {
            return style == PathStyle::Posix ? posixCurrent : QStringLiteral("C:\\Work");
        };
        p.driveCurrentFolder = [](QChar drive) {
            return drive == u'D' ? QStringLiteral("D:\\Games") : QStringLiteral("C:\\Work");
        };
        p.homeFolder = [] { return QStringLiteral("/home/u"); };
        p.isFile = [this](const QString &path) {
            asked << "file " + path;
            return files.contains(key(path));
        };
        p.isFolder = [this](const QString &path) {
            asked << "folder " + path;
            // A real disk has no entry of an empty name.
            return !path.isEmpty() && folders.contains(key(path));
        };
        return p;
    }

    PathStyle style;
    QString posixCurrent = QStringLiteral("/home/u/docs");
    QSet<QString> files, folders;
    QStringList asked;
};

} // namespace

// The splitting rules and the check of a typed text built on them, against
// a made-up disk.
class TestPathSplit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
    void check_data();
    void check();
    void typedFrom_data();
    void typedFrom();
    void resolvedAgainst_data();
    void resolvedAgainst();
    void windowsRoot_data();
    void windowsRoot();
};

void TestPathSplit::split_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");

    const auto posix = PathStyle::Posix;
    // Current directory /home/u/docs; files: /home/u/docs/a.txt, /srv/list.txt, /srv/.hidden
    QTest::newRow("posix: absolute folder") << posix << "/srv/data" << "" << "/srv/data" << "" << "/srv/data";
    QTest::newRow("posix: trailing slash") << posix << "/srv/data/" << "" << "/srv/data" << "" << "/srv/data";
    QTest::newRow("posix: root") << posix << "/" << "" << "/" << "" << "/";
    QTest::newRow("posix: folder at root") << posix << "/srv" << "" << "/srv" << "" << "/srv";
    QTest::newRow("posix: file") << posix << "/srv/list.txt" << "" << "/srv" << "list.txt" << "/srv";
    QTest::newRow("posix: hidden file") << posix << "/srv/.hidden" << "" << "/srv" << ".hidden" << "/srv";
    QTest::newRow("posix: file case differs") << posix << "/srv/LIST.TXT" << "" << "/srv/LIST.TXT" << "" << "/srv/LIST.TXT";
    QTest::newRow("posix: pattern") << posix << "/srv/*.txt" << "" << "/srv" << "*.txt" << "/srv";
    QTest::newRow("posix: pattern with ?") << posix << "/srv/a?.doc;*.txt" << "" << "/srv" << "a?.doc;*.txt" << "/srv";
    QTest::newRow("posix: bare file") << posix << "a.txt" << "" << "/home/u/docs" << "a.txt" << "/home/u/docs";
    QTest::newRow("posix: bare folder") << posix << "sub" << "" << "/home/u/docs/sub" << "" << "/home/u/docs/sub";
    QTest::newRow("posix: bare pattern") << posix << "*.mp3" << "" << "/home/u/docs" << "*.mp3" << "/home/u/docs";
    QTest::newRow("posix: parent") << posix << ".." << "" << "/home/u/docs/.." << "" << "/home/u/docs/..";
    QTest::newRow("posix: relative with folder") << posix << "sub/x" << "" << "sub/x" << "" << "sub/x";
    QTest::newRow("posix: colon is a name character") << posix << "/srv/a:b" << "" << "/srv/a:b" << "" << "/srv/a:b";
    QTest::newRow("posix: backslash is a name character") << posix << "a\\b" << "" << "/home/u/docs/a\\b" << "" << "/home/u/docs/a\\b";
    QTest::newRow("posix: bracketed folder") << posix << "[sub]" << "" << "sub" << "" << "sub";
    QTest::newRow("posix: bracketed parent") << posix << "[..]" << "" << ".." << "" << "..";
    QTest::newRow("posix: lone bracket is a name") << posix << "[" << "" << "/home/u/docs/[" << "" << "/home/u/docs/[";
    QTest::newRow("posix: folder named with ?") << posix << "/srv/Фото 2024?" << "" << "/srv/Фото 2024?" << "" << "/srv/Фото 2024?";
    QTest::newRow("posix: file named with *") << posix << "/srv/star*.txt" << "" << "/srv" << "star*.txt" << "/srv";
    QTest::newRow("posix: home") << posix << "~" << "" << "/home/u" << "" << "/home/u";
    QTest::newRow("posix: home, trailing slash") << posix << "~/" << "" << "/home/u" << "" << "/home/u";
    QTest::newRow("posix: below home") << posix << "~/sub" << "" << "/home/u/sub" << "" << "/home/u/sub";
    QTest::newRow("posix: file in home") << posix << "~/notes.txt" << "" << "/home/u" << "notes.txt" << "/home/u";
    QTest::newRow("posix: pattern in home") << posix << "~/*.txt" << "" << "/home/u" << "*.txt" << "/home/u";
    QTest::newRow("posix: folder named ~") << posix << "./~" << "" << "./~" << "" << "./~";
    QTest::newRow("posix: ~user is a name") << posix << "~user" << "" << "/home/u/docs/~user" << "" << "/home/u/docs/~user";
    QTest::newRow("posix: ~ inside a path is a name") << posix << "/srv/~" << "" << "/srv/~" << "" << "/srv/~";
    QTest::newRow("posix: bracketed ~ is a name") << posix << "[~]" << "" << "~" << "" << "~";

    const auto win = PathStyle::Windows;
    // Current directory C:\Work; D:'s current folder D:\Games; files: C:\Work\a.txt,
    // D:\Games\save.dat, \\srv\pub\doc\r.txt
    QTest::newRow("win: drive folder") << win << "C:\\Data\\Photos" << "C:" << "\\Data\\Photos" << "" << "C:\\Data\\Photos";
    QTest::newRow("win: trailing backslash") << win << "C:\\Data\\" << "C:" << "\\Data" << "" << "C:\\Data";
    QTest::newRow("win: drive root") << win << "C:\\" << "C:" << "\\" << "" << "C:\\";
    QTest::newRow("win: drive alone") << win << "d:" << "D:" << "\\Games" << "" << "D:\\Games";
    QTest::newRow("win: drive-relative file") << win << "D:save.dat" << "D:" << "\\Games" << "save.dat" << "D:\\Games";
    QTest::newRow("win: drive-relative folder") << win << "D:mods" << "D:" << "\\Games\\mods" << "" << "D:\\Games\\mods";
    QTest::newRow("win: file") << win << "C:\\Work\\a.txt" << "C:" << "\\Work" << "a.txt" << "C:\\Work";
    QTest::newRow("win: file, letter case ignored") << win << "c:\\work\\A.TXT" << "C:" << "\\work" << "A.TXT" << "C:\\work";
    QTest::newRow("win: forward slashes") << win << "C:/Work/a.txt" << "C:" << "/Work" << "a.txt" << "C:/Work";
    QTest::newRow("win: pattern") << win << "C:\\Work\\*.avi" << "C:" << "\\Work" << "*.avi" << "C:\\Work";
    QTest::newRow("win: leading backslash") << win << "\\Data" << "C:" << "\\Data" << "" << "C:\\Data";
    QTest::newRow("win: bare file") << win << "a.txt" << "C:" << "\\Work" << "a.txt" << "C:\\Work";
    QTest::newRow("win: bare folder") << win << "old" << "C:" << "\\Work\\old" << "" << "C:\\Work\\old";
    QTest::newRow("win: relative with folder") << win << "old\\x" << "C:" << "old\\x" << "" << "C:old\\x";
    QTest::newRow("win: parent, then a folder") << win << "..\\x" << "C:" << "..\\x" << "" << "C:..\\x";
    QTest::newRow("win: parent, then a file") << win << "..\\work\\a.txt" << "C:" << "..\\work" << "a.txt" << "C:..\\work";
    QTest::newRow("win: forward slashes, folder") << win << "C:/Users" << "C:" << "\\Users" << "" << "C:\\Users";
    QTest::newRow("win: share root") << win << "\\\\srv\\pub" << "\\\\srv\\pub" << "\\\\srv\\pub\\" << "" << "\\\\srv\\pub\\";
    QTest::newRow("win: share folder") << win << "\\\\srv\\pub\\doc" << "\\\\srv\\pub" << "\\\\srv\\pub\\doc" << "" << "\\\\srv\\pub\\doc";
    QTest::newRow("win: share file") << win << "\\\\srv\\pub\\doc\\r.txt" << "\\\\srv\\pub" << "\\\\srv\\pub\\doc" << "r.txt" << "\\\\srv\\pub\\doc";
    QTest::newRow("win: share, forward slashes") << win << "//srv/pub/doc/r.txt" << "//srv/pub" << "//srv/pub/doc" << "r.txt" << "//srv/pub/doc";
    QTest::newRow("win: server without share is no root") << win << "\\\\srv" << "C:" << "\\srv" << "" << "C:\\srv";
    QTest::newRow("win: bracketed folder") << win << "[old]" << "C:" << "old" << "" << "C:old";
    QTest::newRow("win: ~ is a name") << win << "~" << "C:" << "\\Work\\~" << "" << "C:\\Work\\~";
}

void TestPathSplit::split()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, text);
    QFETCH(QString, file);

    FakeDisk disk(style);
    const auto parts = splitPath(text, style, disk.probes());
    QTEST(parts.root, "root");
    QTEST(parts.folder, "folder");
    QTEST(parts.file, "file");
    QTEST(parts.target, "target");
    // A file part with wildcards is a pattern unless the disk holds that file.
    const QChar separator = style == PathStyle::Posix ? u'/' : u'\\';
    QCOMPARE(parts.pattern, tabulo::core::hasWildcards(file)
                                && !disk.files.contains(disk.key(parts.target + separator + file)));
    // The disk is asked about the last part only: whether it is a file, and
    // for a name with wildcards that is none, whether it is a folder.
    QVERIFY2(disk.asked.size() <= 2, qPrintable(disk.asked.join(u',')));
    for (const QString &q : disk.asked)
        QCOMPARE(q.section(u' ', 1), disk.asked[0].section(u' ', 1));
    if (disk.asked.size() == 2)
        QVERIFY(disk.asked[1].startsWith(u"folder "));
}

void TestPathSplit::check_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder"); // empty: refused

    const auto posix = PathStyle::Posix;
    QTest::newRow("posix: bracketed folder") << posix << "[alpha]" << "/home/u/docs/alpha";
    QTest::newRow("posix: bracketed, no such folder") << posix << "[nothere]" << "";
    QTest::newRow("posix: bare folder") << posix << "alpha" << "/home/u/docs/alpha";
    QTest::newRow("posix: home") << posix << "~" << "/home/u";
    QTest::newRow("posix: below home") << posix << "~/sub" << "/home/u/sub";
    QTest::newRow("posix: below home, no such folder") << posix << "~/nothere" << "";
    QTest::newRow("posix: file in home") << posix << "~/notes.txt" << "/home/u";
    QTest::newRow("posix: folder named ~") << posix << "./~" << "/home/u/docs/~";
    QTest::newRow("posix: ~user is no folder here") << posix << "~user" << "";
    QTest::newRow("posix: folder named with ?") << posix << "/srv/Фото 2024?" << "/srv/Фото 2024?";
    QTest::newRow("posix: file named with *") << posix << "/srv/star*.txt" << "/srv";
    QTest::newRow("posix: pattern") << posix << "/srv/*.txt" << "/srv";
    QTest::newRow("posix: pattern in a missing folder") << posix << "/nothere/*.txt" << "";
    QTest::newRow("posix: file") << posix << "/srv/list.txt" << "/srv";
    QTest::newRow("posix: missing file") << posix << "/srv/gone.txt" << "";
    QTest::newRow("posix: trailing slash") << posix << "/srv/data/" << "/srv/data";
    QTest::newRow("posix: parent") << posix << "/srv/data/.." << "/srv";
    QTest::newRow("posix: root") << posix << "/" << "/";
    QTest::newRow("posix: empty") << posix << "" << "";

    const auto win = PathStyle::Windows;
    QTest::newRow("win: bracketed folder") << win << "[old]" << "C:/Work/old";
    QTest::newRow("win: pattern") << win << "C:\\Work\\*.avi" << "C:/Work";
    QTest::newRow("win: drive alone") << win << "d:" << "D:/Games";
    QTest::newRow("win: share file") << win << "\\\\srv\\pub\\doc\\r.txt" << "//srv/pub/doc";
    QTest::newRow("win: share folder, forward slashes") << win << "//srv/pub/doc/" << "//srv/pub/doc";
    QTest::newRow("win: parent, then a folder") << win << "..\\work\\old" << "C:/work/old";
    QTest::newRow("win: parent of the current folder") << win << "..\\nothere" << "";
    QTest::newRow("win: forward slashes") << win << "C:/Work/old" << "C:/Work/old";
    QTest::newRow("win: missing folder") << win << "C:\\nothere" << "";
    QTest::newRow("win: ~ is a name") << win << "~" << "";
}

void TestPathSplit::check()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, text);
    QFETCH(QString, folder);
    FakeDisk disk(style);
    const std::optional<QString> checked = tabulo::core::typedPathFolder(text, style, disk.probes());
    QCOMPARE(checked.value_or(QString()), folder);
}

void TestPathSplit::typedFrom_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("typed"); // what text becomes

    const auto posix = PathStyle::Posix;
    const QString docs = QStringLiteral("/home/u/docs");
    QTest::newRow("posix: bare folder") << posix << "alpha" << docs << "/home/u/docs/alpha";
    QTest::newRow("posix: bare file") << posix << "a.txt" << docs << "/home/u/docs/a.txt";
    QTest::newRow("posix: bare pattern") << posix << "*.txt" << docs << "/home/u/docs/*.txt";
    QTest::newRow("posix: bracketed folder") << posix << "[alpha]" << docs << "/home/u/docs/alpha/";
    QTest::newRow("posix: bracketed, no such folder") << posix << "[nothere]" << docs << "/home/u/docs/nothere/";
    QTest::newRow("posix: bracketed file is refused") << posix << "[a.txt]" << docs << "/home/u/docs/a.txt/";
    QTest::newRow("posix: bracketed parent") << posix << "[..]" << docs << "/home/u/docs/../";
    QTest::newRow("posix: bracketed ~ is a name") << posix << "[~]" << docs << "/home/u/docs/~/";
    QTest::newRow("posix: bracketed absolute") << posix << "[/srv]" << docs << "[/srv]";
    QTest::newRow("posix: empty brackets") << posix << "[]" << docs << "[]";
    QTest::newRow("posix: ~user is a name") << posix << "~user" << docs << "/home/u/docs/~user";
    QTest::newRow("posix: home") << posix << "~" << docs << "~";
    QTest::newRow("posix: below home") << posix << "~/sub" << docs << "~/sub";
    QTest::newRow("posix: absolute") << posix << "/srv/data" << docs << "/srv/data";
    QTest::newRow("posix: from the root") << posix << "srv" << "/" << "/srv";
    QTest::newRow("posix: leading dash") << posix << "-reverse" << docs << "/home/u/docs/-reverse";
    QTest::newRow("posix: empty") << posix << "" << docs << "";

    const auto win = PathStyle::Windows;
    const QString work = QStringLiteral("C:\\Work");
    QTest::newRow("win: bare folder") << win << "old" << work << "C:\\Work\\old";
    QTest::newRow("win: bracketed folder") << win << "[old]" << work << "C:\\Work\\old\\";
    QTest::newRow("win: bracketed rooted") << win << "[\\Data]" << "D:\\Games" << "D:\\Data\\";
    QTest::newRow("win: leading backslash takes the folder's drive") << win << "\\Data" << "D:\\Games" << "D:\\Data";
    QTest::newRow("win: leading backslash on a share") << win << "\\doc" << "\\\\srv\\pub\\x" << "\\\\srv\\pub\\doc";
    QTest::newRow("win: drive-relative on the folder's drive") << win << "c:old" << work << "C:\\Work\\old";
    QTest::newRow("win: drive-relative on another drive") << win << "D:mods" << work << "D:mods";
    QTest::newRow("win: absolute") << win << "D:\\Games" << work << "D:\\Games";
    QTest::newRow("win: share") << win << "\\\\srv\\pub\\doc" << work << "\\\\srv\\pub\\doc";
    QTest::newRow("win: folder root") << win << "old" << "C:\\" << "C:\\old";
}

void TestPathSplit::typedFrom()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, typed);
    QCOMPARE(tabulo::core::typedFrom(text, from, style), typed);
    if (style != PathStyle::Posix)
        return;
    // What it means typed in another folder is what text means typed in from.
    FakeDisk there(style);
    there.posixCurrent = from;
    FakeDisk elsewhere(style);
    elsewhere.posixCurrent = QStringLiteral("/srv/data");
    QCOMPARE(tabulo::core::typedPathFolder(typed, style, elsewhere.probes()),
             tabulo::core::typedPathFolder(text, style, there.probes()));
}

void TestPathSplit::resolvedAgainst_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("resolved");

    const auto posix = PathStyle::Posix;
    const QString docs = QStringLiteral("/home/u/docs");
    QTest::newRow("posix: relative") << posix << "alpha/inner" << docs << "/home/u/docs/alpha/inner";
    QTest::newRow("posix: parent") << posix << ".." << docs << "/home/u/docs/..";
    QTest::newRow("posix: absolute") << posix << "/srv" << docs << "/srv";
    QTest::newRow("posix: from the root") << posix << "srv" << "/" << "/srv";
    QTest::newRow("posix: no base") << posix << "srv" << "" << "srv";
    QTest::newRow("posix: empty") << posix << "" << docs << docs;

    // D: has a folder of its own, the one last shown there.
    const auto win = PathStyle::Windows;
    const QString work = QStringLiteral("C:\\Work");
    QTest::newRow("win: relative") << win << "old\\x" << work << "C:\\Work\\old\\x";
    QTest::newRow("win: relative with '/'") << win << "old/x" << work << "C:\\Work\\old/x";
    QTest::newRow("win: rooted takes base's drive") << win << "\\Data" << work << "C:\\Data";
    QTest::newRow("win: rooted on a share") << win << "\\doc" << "\\\\srv\\pub\\x" << "\\\\srv\\pub\\doc";
    QTest::newRow("win: drive-relative, another drive") << win << "D:mods" << work << "D:\\Games\\mods";
    QTest::newRow("win: drive-relative, base's drive") << win << "C:old" << work << "C:\\Work\\old";
    QTest::newRow("win: drive alone") << win << "D:" << work << "D:\\Games";
    QTest::newRow("win: absolute") << win << "D:\\x" << work << "D:\\x";
    QTest::newRow("win: share") << win << "\\\\srv\\pub" << work << "\\\\srv\\pub";
    QTest::newRow("win: from a drive root") << win << "old" << "C:\\" << "C:\\old";
}

// Where the file list's relative texts lead: from its folder, never from the
// process's current directory.
void TestPathSplit::resolvedAgainst()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, base);
    const auto driveFolder = [&base](QChar drive) {
        return drive.toUpper() == u'C' ? base : QStringLiteral("D:\\Games");
    };
    QTEST(tabulo::core::resolvedAgainst(base, path, style, driveFolder), "resolved");
}

void TestPathSplit::windowsRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qsizetype>("root");
    QTest::newRow("drive") << "C:" << qsizetype(2);
    QTest::newRow("drive, lower case, with a path") << "d:\\Data" << qsizetype(2);
    QTest::newRow("drive-relative") << "C:Data" << qsizetype(2);
    QTest::newRow("a digit is no drive") << "1:\\Data" << qsizetype(0);
    QTest::newRow("a letter beyond ASCII is no drive") << "\u00C9:\\Data" << qsizetype(0);
    QTest::newRow("colon first") << ":C" << qsizetype(0);
    QTest::newRow("share") << "\\\\server\\share" << qsizetype(14);
    QTest::newRow("share with a path") << "\\\\server\\share\\Data" << qsizetype(14);
    QTest::newRow("share with '/'") << "//server/share/Data" << qsizetype(14);
    QTest::newRow("server without a share") << "\\\\server" << qsizetype(0);
    QTest::newRow("server, separator, no share") << "\\\\server\\" << qsizetype(0);
    QTest::newRow("no server") << "\\\\\\share" << qsizetype(0);
    QTest::newRow("one separator is no share") << "\\server\\share" << qsizetype(0);
    QTest::newRow("empty") << "" << qsizetype(0);
}

void TestPathSplit::windowsRoot()
{
    QFETCH(QString, path);
    QFETCH(qsizetype, root);
    QCOMPARE(tabulo::core::windowsRootLength(path), root);
}

QTEST_GUILESS_MAIN(TestPathSplit)
#include "tst_pathsplit.moc"
