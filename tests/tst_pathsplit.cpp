#include "platform/pathsplit.h"

#include <QSet>
#include <QTest>

using tabulo::fs::PathStyle;
using tabulo::fs::splitPath;

Q_DECLARE_METATYPE(PathStyle)

// The splitting rules against a made-up disk: a current directory, each
// drive's current folder and a set of existing files.
class TestPathSplit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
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
    QTest::newRow("win: share root") << win << "\\\\srv\\pub" << "\\\\srv\\pub" << "\\\\srv\\pub\\" << "" << "\\\\srv\\pub\\";
    QTest::newRow("win: share folder") << win << "\\\\srv\\pub\\doc" << "\\\\srv\\pub" << "\\\\srv\\pub\\doc" << "" << "\\\\srv\\pub\\doc";
    QTest::newRow("win: share file") << win << "\\\\srv\\pub\\doc\\r.txt" << "\\\\srv\\pub" << "\\\\srv\\pub\\doc" << "r.txt" << "\\\\srv\\pub\\doc";
    QTest::newRow("win: server without share is no root") << win << "\\\\srv" << "C:" << "\\srv" << "" << "C:\\srv";
    QTest::newRow("win: bracketed folder") << win << "[old]" << "C:" << "old" << "" << "C:old";
}

void TestPathSplit::split()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, text);

    const QSet<QString> files = style == PathStyle::Posix
        ? QSet<QString>{"/home/u/docs/a.txt", "a.txt", "/srv/list.txt", "/srv/.hidden"}
        : QSet<QString>{"c:\\work\\a.txt", "d:\\games\\save.dat", "\\\\srv\\pub\\doc\\r.txt"};
    QStringList probed;
    tabulo::fs::PathProbes probes;
    probes.currentDirectory = [style] {
        return style == PathStyle::Posix ? QStringLiteral("/home/u/docs") : QStringLiteral("C:\\Work");
    };
    probes.driveCurrentFolder = [](QChar drive) {
        return drive == u'D' ? QStringLiteral("D:\\Games") : QStringLiteral("C:\\Work");
    };
    probes.isFile = [&](const QString &path) {
        probed << path;
        // A Windows disk ignores letter case; a Posix one does not.
        return files.contains(style == PathStyle::Windows ? path.toLower().replace(u'/', u'\\') : path);
    };

    const auto parts = splitPath(text, style, probes);
    QTEST(parts.root, "root");
    QTEST(parts.folder, "folder");
    QTEST(parts.file, "file");
    QTEST(parts.target, "target");
    // The disk is asked about one name at most, and never about a pattern.
    QVERIFY2(probed.size() <= 1, qPrintable(probed.join(u',')));
    QVERIFY(!tabulo::fs::hasWildcards(probed.value(0)));
}

QTEST_GUILESS_MAIN(TestPathSplit)
#include "tst_pathsplit.moc"
