// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"
#include "navigation/foldermodel.h"
#include "navigation/foldertree.h"
#include "platform/folderwatcher.h"

#include "platform/filesystem.h"
#include "core/names.h"
#include "texts/texts.h"
#include "hostiledir.h"
#include "mainwindowtest.h"
#include "widgets.h"
#include "panetext.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#ifndef Q_OS_WIN
#include <grp.h>
#endif

#include <algorithm>

using namespace tabulo;
using namespace Qt::StringLiterals;

namespace {

// A path as the program shows it: with '\\' on Windows.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_WIN
// A drive letter defined for the caller with nothing behind it, as an empty
// card reader's: "Q:", or empty when every letter is taken.
QString noMediumDrive()
{
    for (wchar_t l = L'Q'; l <= L'Y'; ++l) {
        if (::GetLogicalDrives() & (1u << (l - L'A')))
            continue;
        const std::wstring drive{l, L':'};
        if (::DefineDosDeviceW(DDD_RAW_TARGET_PATH, drive.c_str(), L"\\Device\\CdRom9"))
            return QString::fromStdWString(drive);
    }
    return {};
}
#endif

} // namespace

class TestHostile : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fileListHoldsOnlyPlainFiles();
    void runListsEachFileOnOneLine_data();
    void runListsEachFileOnOneLine();
    void fileGoneBeforeRun();
    void hundredThousandEntries();
    void navigateIntoAndOut_data();
    void navigateIntoAndOut();
    void save_data();
    void save();
    void pathsOnRealDisk_data();
    void pathsOnRealDisk();
    void treeFolderOfOddName_data();
    void treeFolderOfOddName();
    void shownFolderReplaced_data();
    void shownFolderReplaced();
    void treeFolders_data();
    void treeFolders();

private:
    QList<QByteArray> paneLines() const;
    void typePath(const QString &text);
    QStringList names() const;
    QByteArray nativePath(const QByteArray &name) const;
    QModelIndex treeNode(const QString &name) const;
    QModelIndex computerNode() const;
    void clickTreeNode(const QModelIndex &index);

    std::unique_ptr<HostileDir> m_dir;
    navigation::FileListBox *m_list = nullptr;
};

void TestHostile::init()
{
    m_dir = std::make_unique<HostileDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(m_dir->build());
    QVERIFY(openWindow());
    m_list = child<navigation::FileListBox>("flbFiles");
    m_list->setDirectory(m_dir->path());
    QVERIFY(listRead());
    QCOMPARE(m_list->directory(), shown(m_dir->path()));
}

void TestHostile::cleanup()
{
    closeWindow();
    m_dir.reset();
}

QList<QByteArray> TestHostile::paneLines() const
{
    const QByteArray text = m_window->findChild<ResultsPane *>(QStringLiteral("memRes"))->wholeText();
    QList<QByteArray> lines;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = text.indexOf("\r\n", from);
        if (to < 0)
            to = text.size();
        lines.append(text.mid(from, to - from));
        from = to + 2;
    }
    return lines;
}

void TestHostile::fileListHoldsOnlyPlainFiles()
{
    QList<QByteArray> expected, listed;
    for (const auto &f : m_dir->files)
        expected << f.name;
    const platform::NameList &names = m_list->names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        listed << names.native(i).toByteArray();
        const QString shown = names.shown(i);
        QVERIFY2(!shown.contains(u'\n') && !shown.contains(u'\r') && !shown.contains(u'\t'),
                 qPrintable(shown));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
}

void TestHostile::runListsEachFileOnOneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("spaces kept") << QByteArray("with spaces   (3)");
    QTest::newRow("leading dash") << QByteArray("-leading-dash  (18)");
    QTest::newRow("cyrillic") << QByteArray("Файл  (33)");
    QTest::newRow("255-byte name") << QByteArray(251, 'n') + "  (39)";
    QTest::newRow("format directives are only characters") << QByteArray("%s%n%x  (51)");
#ifdef Q_OS_WIN
    // Each size looked up by the name's "\\?\" form: the device's, the
    // trimmed name's would be no file or another.
    QTest::newRow("a device's name") << QByteArray("CON  (54)");
    QTest::newRow("a device's name with an extension") << QByteArray("nul  (57)");
    QTest::newRow("a device's name, its extension cut") << QByteArray("COM1  (60)");
    QTest::newRow("ending in a dot") << QByteArray("ends in a dot.  (63)");
    QTest::newRow("ending in a space") << QByteArray("ends in a space   (66)");
    QTest::newRow("brackets are only characters") << QByteArray("apostrophe's[1]  (69)");
    QTest::newRow("wildcards as WSL keeps them") << QByteArray("star\xef\x80\xaa" "and\xef\x80\xbfmark  (72)");
    QTest::newRow("read-only attribute") << QByteArray("read-only  (75)");
#else
    // Names NTFS cannot hold, or holds as one.
    QTest::newRow("line break shown as ?") << QByteArray("line?break  (6)");
    QTest::newRow("tab and CR shown as ?") << QByteArray("tab?and?cr  (9)");
    QTest::newRow("bell shown as ?") << QByteArray("bell?  (12)");
    QTest::newRow("invalid bytes kept, size still found") << QByteArray("bad\xff\xfe utf8  (15)");
    QTest::newRow("names equal but for case, each its own") << QByteArray("Same  (24)");
    QTest::newRow("wildcards in a name are only characters") << QByteArray("star*and?mark[1]  (48)");
#endif
}

void TestHostile::runListsEachFileOnOneLine()
{
    QFETCH(QByteArray, line);
    child<QCheckBox>("chkSize")->click();
    child<QCheckBox>("chkCut")->click();
    child<QLineEdit>("txtCut")->setText(QStringLiteral("avi;mp3;txt"));
    click("cmdGo");
    QVERIFY(m_box.shown.isEmpty());
    const QList<QByteArray> lines = paneLines();
    QCOMPARE(lines.size(), m_dir->files.size());
    QVERIFY2(lines.contains(line), lines.join('|').constData());
}

void TestHostile::fileGoneBeforeRun()
{
    auto *pane = child<ResultsPane>("memRes");
    testing::setText(*pane, "typed before");
    child<QCheckBox>("chkClear")->click();
    child<QCheckBox>("chkSize")->click();
    QVERIFY(QFile::remove(m_dir->file(QStringLiteral("Same.txt"))));
    click("cmdGo");

    QCOMPARE(m_box.shown.size(), 1);
    QCOMPARE(m_box.shown[0].text, texts::cannotOpenFile(m_dir->path(), "Same.txt") + '.');
    const QList<QByteArray> lines = paneLines();
    QCOMPARE(lines.first(), "typed before");
    // Every line before the vanished name is there, none after it.
    const platform::NameList &names = m_list->names();
    int at = 0;
    while (std::size_t(at) < names.size() && names.shown(std::size_t(at)) != u"Same.txt")
        ++at;
    QCOMPARE(lines.size(), 1 + at);
}

void TestHostile::hundredThousandEntries()
{
#ifdef Q_OS_WIN
    // Wine looks for each new name among all of the folder's, its names
    // ignoring case where Linux's do not: 100,000 files would take it half
    // an hour to make, 10,000 take it 20 seconds.
    const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    const int many = wine ? 10000 : 100000;
#else
    const int many = 100000;
#endif
    for (int i = 0; i < many; ++i)
        QVERIFY(m_dir->makeRaw("many-" + QByteArray::number(i), i % 7));
    child<navigation::FileListBox>("flbFiles")->setDirectory(QDir::tempPath());
    QVERIFY(listRead());
    m_list->setDirectory(m_dir->path());
    QVERIFY(listRead());
    QCOMPARE(m_list->names().size(), size_t(many + m_dir->files.size()));
    child<QCheckBox>("chkSize")->click();
    click("cmdGo");
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(paneLines().size(), many + m_dir->files.size());
    QVERIFY(!QGuiApplication::overrideCursor());

    // A run that fails part-way gives the cursor back too.
    QVERIFY(QFile::remove(m_dir->file(QStringLiteral("many-5000"))));
    click("cmdGo");
    QCOMPARE(m_box.shown.size(), 1);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestHostile::typePath(const QString &text)
{
    child<QLineEdit>("txtPath")->setText(text);
    child<QToolButton>("cmdOp")->click();
    QVERIFY(listRead());
}

void TestHostile::navigateIntoAndOut_data()
{
    // Relative to the hostile folder; %1: the folder itself, %d: a drive
    // letter with no medium behind it.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("folder"); // where the list ends, relative too
    QTest::addColumn<bool>("refused");   // the last typed text, with a message
    QTest::addColumn<QString>("mask");
    QTest::newRow("into a folder with a space") << QStringList{"sub dir"} << "sub dir" << false << "*.*";
    QTest::newRow("into and back out") << QStringList{"sub dir", "sub dir/.."} << "" << false << "*.*";
#ifdef Q_OS_WIN
    QTest::newRow("into a folder ending in a dot") << QStringList{"dot dir."} << "dot dir." << false << "*.*";
    QTest::newRow("into a folder named as a device") << QStringList{"AUX"} << "AUX" << false << "*.*";
    QTest::newRow("into a hidden folder") << QStringList{"hidden dir"} << "hidden dir" << false << "*.*";
    QTest::newRow("into a folder past MAX_PATH") << QStringList{HostileDir::deepFolder()} << HostileDir::deepFolder()
                                                 << false << "*.*";
    QTest::newRow("a \\\\?\\ path") << QStringList{"\\\\?\\%1\\sub dir"} << "sub dir" << false << "*.*";
    QTest::newRow("a device's name is the file of that name") << QStringList{"CON"} << "" << false << "*.*";
    QTest::newRow("a drive without a medium") << QStringList{"%d\\"} << "" << true << "*.*";
#else
    // Permission bits and links (Wine keeps a folder's access list but enforces none).
    QTest::newRow("folder without access: no message, list stays")
        << QStringList{"no access"} << "" << false << "*.*";
    QTest::newRow("link to itself") << QStringList{"self"} << "" << false << "*.*";
    QTest::newRow("link loop") << QStringList{"loop-a"} << "" << true << "*.*";
    QTest::newRow("dangling link") << QStringList{"dangling"} << "" << true << "*.*";
    QTest::newRow("an existing file whose name holds wildcards is no mask")
        << QStringList{"star*and?mark[1]"} << "" << false << "*.*";
#endif
}

void TestHostile::navigateIntoAndOut()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    QFETCH(QString, mask);
    auto *pane = child<ResultsPane>("memRes");
    testing::setText(*pane, "kept");
#ifdef Q_OS_WIN
    const QString drive = typed.join(u'|').contains(u"%d") ? noMediumDrive() : QString();
    QVERIFY(!drive.isEmpty() || !typed.join(u'|').contains(u"%d"));
    const auto undefine = qScopeGuard([&] {
        if (!drive.isEmpty())
            ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.toStdWString().c_str(), nullptr);
    });
#else
    const QString drive;
#endif
    QString last;
    for (QString t : typed) {
        if (t.contains(u"%1") || t.contains(u"%d"))
            t.replace(u"%1"_s, shown(m_dir->path())).replace(u"%d"_s, drive);
        else
            t = m_dir->file(t);
        typePath(last = t);
    }
    // The list keeps a "\\?\" form as typed.
    const QString prefix = last.startsWith(u"\\\\?\\") ? u"\\\\?\\"_s : QString();
    QCOMPARE(m_list->directory(), prefix + shown(QDir::cleanPath(m_dir->file(folder))));
    QCOMPARE(m_box.shown.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(m_box.shown[0].text, texts::errorSettingPath(last));
    QCOMPARE(m_list->mask(), mask);
    QCOMPARE(child<QLineEdit>("txtPath")->text(), last);
    QCOMPARE(pane->wholeText(), "kept");
}

void TestHostile::save_data()
{
    QTest::addColumn<QString>("name");  // relative to the hostile folder
    QTest::addColumn<QString>("error"); // empty: saved as name + ".txt"
    const QString refusedWithTxt = texts::cannotCreateFile(QStringLiteral("%1.txt")) + '.';
    const QString refused = texts::cannotCreateFile(QStringLiteral("%1")) + '.';
    QTest::newRow("name with spaces and an apostrophe") << "out put 'x'" << "";
#ifdef Q_OS_WIN
    QTest::newRow("a quote no Windows name holds") << "out put \"x\"" << refusedWithTxt;
    QTest::newRow("a device's name") << "CON" << refusedWithTxt;
    QTest::newRow("in a folder ending in a dot") << "dot dir./x" << "";
    QTest::newRow("in a folder named as a device") << "AUX/x" << "";
    QTest::newRow("in a folder past MAX_PATH") << HostileDir::deepFolder() + "/x" << "";
    QTest::newRow("over a read-only file") << "read-only" << refusedWithTxt;
#else
    // Permission bits, fifos and links.
    QTest::newRow("name with spaces and quotes") << "out put \"x\"" << "";
    QTest::newRow("folder without access") << "no access/x" << refusedWithTxt;
    QTest::newRow("fifo is not replaced and does not block") << "pipe.txt" << refused;
    QTest::newRow("link loop") << "loop.txt" << refused;
#endif
}

void TestHostile::save()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
#ifndef Q_OS_WIN
    const QByteArray base = QFile::encodeName(m_dir->path()) + '/';
    QCOMPARE(::mkfifo((base + "pipe.txt").constData(), 0600), 0);
    QCOMPARE(::symlink("loop.txt", (base + "loop.txt").constData()), 0);
#endif
    auto *pane = child<ResultsPane>("memRes");
    const QByteArray text("first\r\nвторая строка\r\nlast without break");
    testing::setText(*pane, text);
    const QString target = shown(m_dir->file(name));
    m_dialog.replies = {target};
    m_box.answers = {MessageBox::Answer::Yes};
    click("cmdSave");

    QCOMPARE(pane->wholeText(), text);
    if (error.isEmpty()) {
        QVERIFY(m_box.shown.isEmpty());
        QCOMPARE(m_dir->readRaw(name + ".txt"), QByteArray("first\r\nвторая строка\r\nlast without break"));
    } else {
        QCOMPARE(m_box.shown.last().text, error.arg(target));
    }
    // Nothing half-written is left beside the targets.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &n : left)
        QVERIFY2(!n.contains(QLatin1String("out put")) || (error.isEmpty() && n == name + ".txt"), qPrintable(n));
}

QStringList TestHostile::names() const
{
    QStringList out;
    const platform::NameList &listed = m_list->names();
    for (std::size_t i = 0; i < listed.size(); ++i)
        out << listed.shown(i);
    return out;
}

QByteArray TestHostile::nativePath(const QByteArray &name) const
{
    const QByteArray base = QFile::encodeName(m_dir->path());
    return name.isEmpty() ? base : base + '/' + name;
}

QModelIndex TestHostile::treeNode(const QString &name) const
{
    QAbstractItemModel *model = child<navigation::FolderTree>("trvPath")->model();
    const QModelIndex root = model->index(0, 0);
    for (int r = 0; r < model->rowCount(root); ++r) {
        if (model->index(r, 0, root).data().toString() == name)
            return model->index(r, 0, root);
    }
    qFatal("no node %s", qPrintable(name));
}

QModelIndex TestHostile::computerNode() const
{
    QAbstractItemModel *model = child<navigation::FolderTree>("trvPath")->model();
    return model->index(0, 0, model->index(0, 0));
}

void TestHostile::clickTreeNode(const QModelIndex &index)
{
    auto *tree = child<navigation::FolderTree>("trvPath");
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QVERIFY(listRead());
}

namespace {

// Puts an environment variable back when the test ends, however it ends.
class EnvGuard
{
public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

#ifndef Q_OS_WIN
// A folder name in a single-byte Cyrillic encoding: no valid UTF-8.
const QByteArray cp1251Folder = "\xcf\xe0\xef\xea\xe0 cp1251";

bool makeNativeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}
#endif

} // namespace

void TestHostile::pathsOnRealDisk_data()
{
    QTest::addColumn<bool>("typed");        // typed and applied, or handed on as a tree sync does
    QTest::addColumn<QByteArray>("text");   // native bytes; %1: the hostile folder
    QTest::addColumn<QByteArray>("folder"); // where the list ends, under the hostile folder
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("mask");

    QTest::newRow("typed: bracketed name") << true << QByteArray("[sub dir]") << QByteArray("sub dir") << QStringList{} << "" << "*.*";
    QTest::newRow("typed: ./~ is the folder ~ here") << true << QByteArray("./~") << QByteArray("~") << QStringList{"tilde.txt"} << "" << "*.*";
    QTest::newRow("typed: ~name is a name") << true << QByteArray("~me") << QByteArray("~me") << QStringList{"me.txt"} << "" << "*.*";
#ifdef Q_OS_WIN
    const QStringList dot{"in.txt"};
    const QByteArray deep = HostileDir::deepFolder().toUtf8();
    QTest::newRow("typed: ~ is the folder ~ here, no home") << true << QByteArray("~") << QByteArray("~") << QStringList{"tilde.txt"} << "" << "*.*";
    QTest::newRow("typed: folder ending in a dot") << true << QByteArray("%1/dot dir.") << QByteArray("dot dir.") << dot << "" << "*.*";
    QTest::newRow("tree: folder ending in a dot") << false << QByteArray("%1/dot dir.") << QByteArray("dot dir.") << dot << "" << "*.*";
    QTest::newRow("typed: file in a folder ending in a dot") << true << QByteArray("%1/dot dir./in.txt") << QByteArray("dot dir.") << dot << "in.txt" << "*.*";
    QTest::newRow("typed: pattern in a folder ending in a dot") << true << QByteArray("%1/dot dir./*.txt") << QByteArray("dot dir.") << dot << "" << "*.txt";
    const QStringList aux{"a.txt", "CON", "ends in a space "};
    QTest::newRow("typed: a device's name as a folder") << true << QByteArray("%1/AUX") << QByteArray("AUX") << aux << "" << "*.*";
    QTest::newRow("tree: a device's name as a folder") << false << QByteArray("%1/AUX") << QByteArray("AUX") << aux << "" << "*.*";
    QTest::newRow("typed: a device's name as a file") << true << QByteArray("%1/AUX/CON") << QByteArray("AUX") << aux << "CON" << "*.*";
    QTest::newRow("typed: file ending in a space") << true << QByteArray("%1/AUX/ends in a space ") << QByteArray("AUX") << aux << "ends in a space " << "*.*";
    QTest::newRow("typed: folder past MAX_PATH") << true << "%1/" + deep << deep << QStringList{"far.txt"} << "" << "*.*";
    QTest::newRow("tree: folder past MAX_PATH") << false << "%1/" + deep << deep << QStringList{"far.txt"} << "" << "*.*";
    QTest::newRow("typed: file past MAX_PATH") << true << "%1/" + deep + "/far.txt" << deep << QStringList{"far.txt"} << "far.txt" << "*.*";
    QTest::newRow("typed: \\\\?\\ path") << true << QByteArray("\\\\?\\%1\\AUX") << QByteArray("AUX") << aux << "" << "*.*";
#else
    // Names NTFS cannot hold, and the home of a POSIX shell.
    const QStringList photo{"img1.jpg"}, star{"in.txt", "pick?.txt"};
    QTest::newRow("typed: folder named with ?") << true << QByteArray("%1/Фото 2024?") << QByteArray("Фото 2024?") << photo << "" << "*.*";
    QTest::newRow("tree: folder named with ?") << false << QByteArray("%1/Фото 2024?") << QByteArray("Фото 2024?") << photo << "" << "*.*";
    QTest::newRow("typed: folder named with *") << true << QByteArray("%1/star*dir") << QByteArray("star*dir") << star << "" << "*.*";
    QTest::newRow("typed: file named with ?") << true << QByteArray("%1/star*dir/pick?.txt") << QByteArray("star*dir") << star << "pick?.txt" << "*.*";
    QTest::newRow("tree: file named with ?") << false << QByteArray("%1/star*dir/pick?.txt") << QByteArray("star*dir") << star << "pick?.txt" << "*.*";
    QTest::newRow("typed: pattern in a folder named with *") << true << QByteArray("%1/star*dir/p*") << QByteArray("star*dir") << QStringList{"pick?.txt"} << "" << "p*";
    QTest::newRow("typed: invalid UTF-8 folder") << true << "%1/" + cp1251Folder << cp1251Folder << QStringList{"inside.txt"} << "" << "*.*";
    QTest::newRow("tree: invalid UTF-8 folder") << false << "%1/" + cp1251Folder << cp1251Folder << QStringList{"inside.txt"} << "" << "*.*";
    QTest::newRow("typed: file in an invalid UTF-8 folder") << true << "%1/" + cp1251Folder + "/inside.txt" << cp1251Folder << QStringList{"inside.txt"} << "inside.txt" << "*.*";
    QTest::newRow("typed: ~ is home, not the folder ~ here") << true << QByteArray("~") << QByteArray("home") << QStringList{"h.txt"} << "" << "*.*";
    QTest::newRow("typed: ~/sub") << true << QByteArray("~/sub") << QByteArray("home/sub") << QStringList{"s.txt"} << "" << "*.*";
#endif
}

void TestHostile::pathsOnRealDisk()
{
    QFETCH(bool, typed);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, folder);
    QFETCH(QString, selected);

#ifdef Q_OS_WIN
    for (const QByteArray &f : {QByteArray("~/tilde.txt"), QByteArray("~me/me.txt"), QByteArray("dot dir./in.txt"),
                                QByteArray("AUX/a.txt"), QByteArray("AUX/CON"), QByteArray("AUX/ends in a space "),
                                HostileDir::deepFolder().toUtf8() + "/far.txt"})
        QVERIFY(m_dir->makeRaw(f, 1));
    const QString typedText = core::fromNative(text).replace(u"%1"_s, shown(m_dir->path()));
    // The list keeps a "\\?\" form as typed.
    const QString where = (typedText.startsWith(u"\\\\?\\") ? u"\\\\?\\"_s : QString())
        + shown(m_dir->file(QString::fromUtf8(folder)));
#else
    for (const char *f : {"Фото 2024?/img1.jpg", "star*dir/in.txt", "star*dir/pick?.txt", "~/tilde.txt",
                          "~me/me.txt", "home/h.txt", "home/sub/s.txt"})
        QVERIFY(m_dir->makeFile(QString::fromUtf8(f)));
    QCOMPARE(::mkdir(nativePath(cp1251Folder).constData(), 0755), 0);
    QVERIFY(makeNativeFile(nativePath(cp1251Folder + "/inside.txt")));
    const auto removeCp1251 = qScopeGuard([&] {
        ::unlink(nativePath(cp1251Folder + "/inside.txt").constData());
        ::rmdir(nativePath(cp1251Folder).constData());
    });
    const EnvGuard home("HOME");
    qputenv("HOME", nativePath("home"));

    const QString typedText = core::fromNative(text.replace("%1", nativePath({})));
    const QString where = core::fromNative(nativePath(folder));
#endif
    const QString started = platform::currentDirectory();
    if (typed) {
        typePath(typedText);
        QCOMPARE(child<QLineEdit>("txtPath")->text(), typedText);
    } else {
        m_list->pointAt(typedText);
    }
    QVERIFY(listRead());
    QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
    QCOMPARE(m_list->directory(), where);
    QCOMPARE(platform::currentDirectory(), started); // the list's folder is not made current
    QTEST(names(), "items");
    QCOMPARE(m_list->selectedFilePath(), selected.isEmpty() ? QString() : shown(where + u'/' + selected));
    QTEST(m_list->mask(), "mask");
    QTEST(child<QLineEdit>("txtMask")->text(), "mask");

    // Another spelling of the folder shown is that folder: no read.
    const quint64 reads = m_list->readCount();
    m_list->pointAt(where + "/.");
    QVERIFY(listRead());
    QCOMPARE(m_list->directory(), where);
#ifdef Q_OS_WIN
    // Known faults: the folder's "." resolved as Win32 resolves it, and
    // taken for a name after "\\?\"; the folder is read again.
    if (QByteArrayView(QTest::currentDataTag()).endsWith("ending in a dot"))
        QEXPECT_FAIL("", "\".\" is resolved as Win32 resolves it, which takes the folder's last dot away", Continue);
    if (typedText.startsWith(u"\\\\?\\"))
        QEXPECT_FAIL("", "after \"\\\\?\\\" the system takes \".\" for a name", Continue);
#endif
    QCOMPARE(m_list->readCount(), reads);
}

void TestHostile::treeFolderOfOddName_data()
{
    QTest::addColumn<QString>("folder"); // on the tree's Desktop
#ifdef Q_OS_WIN
    QTest::newRow("ending in a dot") << "Фото 2024.";
    QTest::newRow("ending in a space") << "Фото 2024 ";
    QTest::newRow("a device's name") << "AUX";
#else
    QTest::newRow("wildcards") << "Фото 2024?"; // no Windows name holds them
#endif
}

void TestHostile::treeFolderOfOddName()
{
    QFETCH(QString, folder);
    // The tree over a home of this test's own, so that the folder shows in it.
    closeWindow();
#ifdef Q_OS_WIN
    m_roots = [this] {
        platform::Roots roots = platform::systemRoots();
        roots.desktop = m_dir->file(QStringLiteral("tree home/Desktop"));
        roots.home = m_dir->file(QStringLiteral("tree home"));
        return roots;
    };
    const auto systemRoots = qScopeGuard([this] { m_roots = {}; });
    for (const QString &f : {"tree home/Desktop/" + folder + "/img1.jpg", u"tree home/Desktop/plain/p.txt"_s})
        QVERIFY(m_dir->makeRaw(f.toUtf8(), 1));
#else
    const EnvGuard home("HOME"), config("XDG_CONFIG_HOME");
    qputenv("HOME", nativePath("tree home"));
    qputenv("XDG_CONFIG_HOME", nativePath("tree home/.config"));
    for (const QString &f : {"tree home/Desktop/" + folder + "/img1.jpg", u"tree home/Desktop/plain/p.txt"_s})
        QVERIFY(m_dir->makeFile(f));
#endif
    QVERIFY(openWindow());
    m_list = child<navigation::FileListBox>("flbFiles");
    const QString desktop = shown(m_dir->file(QStringLiteral("tree home/Desktop")));

    clickTreeNode(treeNode(folder));
    QCOMPARE(m_list->directory(), shown(desktop + u'/' + folder));
    QCOMPARE(child<QLineEdit>("txtPath")->text(), shown(desktop + u'/' + folder));
    QCOMPARE(names(), QStringList{"img1.jpg"});
    QCOMPARE(child<QLineEdit>("txtMask")->text(), "*.*");
    // The folder's name has not become the mask for the next folder.
    clickTreeNode(treeNode(QStringLiteral("plain")));
    QCOMPARE(names(), QStringList{"p.txt"});
    QCOMPARE(m_list->mask(), "*.*");
    QVERIFY(m_box.shown.isEmpty());
}

void TestHostile::shownFolderReplaced_data()
{
    QTest::addColumn<bool>("madeAgain"); // removed and made again, or only removed
    QTest::addColumn<QString>("then");   // point: as a tree sync; type: the file typed; computer: the tree node
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");

    const QStringList fresh{"new.txt", "z.txt"};
    QTest::newRow("made again, pointed at again") << true << "point" << fresh << "";
    QTest::newRow("made again, its selected file typed again") << true << "type" << fresh << "z.txt";
    QTest::newRow("removed, pointed at again: the list empties") << false << "point" << QStringList{} << "";
    QTest::newRow("removed, then «Компьютер»: the list keeps its folder") << false << "computer" << QStringList{} << "";
}

void TestHostile::shownFolderReplaced()
{
    QFETCH(bool, madeAgain);
    QFETCH(QString, then);
    QFETCH(QString, selected);
    QVERIFY(m_dir->makeFile(QStringLiteral("beta/z.txt")));
    const QString beta = shown(m_dir->file(QStringLiteral("beta")));
    typePath(beta + "/z.txt");
    QCOMPARE(names(), QStringList{"z.txt"});
    QCOMPARE(m_list->selectedFilePath(), shown(beta + "/z.txt"));

#ifdef Q_OS_WIN
    // The tree followed the typed path, and Qt's watch of the folder it
    // selects holds the folder open: removed, it would stay until the tree
    // moves (delete-pending on Windows, on disk under Wine).
    clickTreeNode(computerNode());
    QVERIFY(m_box.shown.isEmpty());
    // The watch is let go off the window's thread.
    QThreadPool::globalInstance()->waitForDone();
#endif
#ifdef Q_OS_WIN
    // Made beside it first: Wine numbers a folder by its inode, which Linux
    // gives the next folder made at once.
    if (madeAgain) {
        QVERIFY(m_dir->makeFile(QStringLiteral("beta2/z.txt")));
        QVERIFY(m_dir->makeFile(QStringLiteral("beta2/new.txt")));
    }
    QVERIFY(QDir(beta).removeRecursively());
    QVERIFY(!QFileInfo::exists(beta));
    if (madeAgain)
        QVERIFY(QDir(m_dir->path()).rename(QStringLiteral("beta2"), QStringLiteral("beta")));
#else
    QVERIFY(QDir(beta).removeRecursively());
    if (madeAgain) {
        QVERIFY(m_dir->makeFile(QStringLiteral("beta/z.txt")));
        QVERIFY(m_dir->makeFile(QStringLiteral("beta/new.txt")));
    }
#endif
    if (then == u"point") {
        m_list->pointAt(beta);
        QVERIFY(listRead());
    } else if (then == u"type") {
        typePath(beta + "/z.txt");
    } else {
        clickTreeNode(computerNode());
        QCOMPARE(child<QLineEdit>("txtPath")->text(), beta);
    }
    QVERIFY2(m_box.shown.isEmpty(), qPrintable(m_box.shown.value(0).text));
    QCOMPARE(m_list->directory(), beta);
    QTEST(names(), "items");
    QCOMPARE(m_list->selectedFilePath(), selected.isEmpty() ? QString() : shown(beta + u'/' + selected));
}

void TestHostile::treeFolders_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("below"); // shown once it is expanded
    QTest::newRow("folder with a space") << QByteArray("sub dir") << true << QStringList{};
    QTest::newRow("file") << QByteArray("with spaces .txt") << false << QStringList{};
#ifdef Q_OS_WIN
    QTest::newRow("hidden folder") << QByteArray("hidden dir") << false << QStringList{};
    QTest::newRow("ending in a dot: its own folders") << QByteArray("dot dir.") << true << QStringList{"inner"};
    QTest::newRow("a device's name") << QByteArray("AUX") << true << QStringList{};
    QTest::newRow("a file with a device's name") << QByteArray("CON") << false << QStringList{};
    QTest::newRow("past MAX_PATH below") << QByteArray("deep") << true << QStringList{QString(60, u'a')};
#else
    // Permission bits, links, fifos and sockets.
    QTest::newRow("folder without access: listed, nothing inside") << QByteArray("no access") << true << QStringList{};
    QTest::newRow("link to its own folder: the same folders again")
        << QByteArray("self") << true << QStringList{"no access", "self", "sub dir"};
    QTest::newRow("link loop") << QByteArray("loop-a") << false << QStringList{};
    QTest::newRow("dangling link") << QByteArray("dangling") << false << QStringList{};
    QTest::newRow("fifo") << QByteArray("fifo") << false << QStringList{};
    QTest::newRow("socket") << QByteArray("socket") << false << QStringList{};
#endif
}

// The folder tree over the hostile folder: only folders, each one reachable,
// a closed one read and watched without a word.
void TestHostile::treeFolders()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, listed);
    QFETCH(QStringList, below);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    navigation::FolderModel model({m_dir->path(), QStringLiteral("Desktop"), m_dir->file(QStringLiteral("sub dir")), {}});
    const QModelIndex root = model.rootIndex();
    model.load(root);
    QModelIndex node;
    for (int r = 0; r < model.rowCount(root); ++r) {
        const QModelIndex at = model.index(r, 0, root);
        if (at.data().toString() == QString::fromUtf8(name) && (at.flags() & Qt::ItemIsEditable))
            node = at;
    }
    QCOMPARE(node.isValid(), listed);
    if (!listed)
        return;
    model.load(node);
    QStringList shown;
    for (int r = 0; r < model.rowCount(node); ++r)
        shown << model.index(r, 0, node).data().toString();
    QCOMPARE(shown, below);
    QCOMPARE(model.hasChildren(node), !below.isEmpty());
    platform::FolderWatcher watcher;
    watcher.watch(model.folder(node));
    model.refresh(root, true);
    QCOMPARE(model.rowCount(node), below.size());
}

#ifndef Q_OS_WIN
// Permission bits do not stop root, so the whole test runs as nobody: a
// folder without access is then really out of reach.
static char runtime[] = "/tmp/tst_hostile-runtime-XXXXXX";

static void dropRoot()
{
    if (::geteuid() != 0)
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        qFatal("cannot drop root privileges");
    // Root's home and runtime folders are out of reach now.
    if (!::mkdtemp(runtime))
        qFatal("cannot make a runtime folder");
    qputenv("HOME", runtime);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

#endif

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    dropRoot();
#endif
    QApplication app(argc, argv);
    TestHostile test;
    const int failed = QTest::qExec(&test, argc, argv);
#ifndef Q_OS_WIN
    if (runtime[sizeof runtime - 2] != 'X')
        ::rmdir(runtime);
#endif
    return failed;
}

#include "tst_hostile.moc"
