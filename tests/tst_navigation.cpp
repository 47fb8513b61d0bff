// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"
#include "platform/filesystem.h"

#include "core/names.h"
#include "texts/texts.h"

#include "mainwindowtest.h"
#include "testdir.h"
#include "widgets.h"
#ifndef Q_OS_WIN
#include "inchild.h"
#include "inotifylimits.h"
#include "smalldisk.h"
#endif

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
// Not the system's message box: the program's.
#undef MessageBox
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>

using namespace tabulo;
using navigation::FileListBox;
using navigation::FolderTree;

namespace {

// A path as the program shows it: with '\' on Windows.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Entries named by their bytes (on Windows the name's WTF-8), which Windows
// reaches through the form that takes any name: "CON", "a.", "b ".
#ifdef Q_OS_WIN
std::wstring longForm(const QByteArray &path)
{
    return L"\\\\?\\" + QDir::toNativeSeparators(core::fromNative(path)).toStdWString();
}
#endif

bool makeNativeDir(const QByteArray &path)
{
#ifdef Q_OS_WIN
    return ::CreateDirectoryW(longForm(path).c_str(), nullptr);
#else
    return ::mkdir(path.constData(), 0755) == 0;
#endif
}

bool makeNativeFile(const QByteArray &path)
{
#ifdef Q_OS_WIN
    const HANDLE h = ::CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    return h != INVALID_HANDLE_VALUE && ::CloseHandle(h);
#else
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    return fd >= 0 && ::close(fd) == 0;
#endif
}

} // namespace

// The main window over a made-up home: its Desktop holds a few files and
// folders, and the tests drive the real widgets with mouse and key events.
class TestNavigation : public MainWindowTest
{
    Q_OBJECT

public Q_SLOTS:
    // Stands in for the file manager that a folder is opened in.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void init();
    void cleanup();
    void startShowsDesktop();
    void clickMovesListAndPath();
    void repeatedEventsReadOnce();
    void expandingOtherNodeMovesNothing();
    void heldArrowKeyMovesListOnRelease();
    void typedPath_data();
    void typedPath();
    void typedFolderMadeLater_data();
    void typedFolderMadeLater();
    void typedFileAgainDoesNothing();
    void maskFieldApplies();
    void applyReadsOnce_data();
    void applyReadsOnce();
    void hiddenFileMaskStays();
    void vanishedFolderLeavesList();
#ifndef Q_OS_WIN
    // Another user, a tmpfs, and names that differ in letter case alone:
    // none of them there on Windows.
    void deniedFolderLeavesList();
    void shownFolderCanBeUnmounted_data();
    void shownFolderCanBeUnmounted();
    void foldersDifferingInCase();
#endif
    void rename_data();
    void rename();
    void changeInSelectedFolderRebuildsBranch();
    void rebuildReadsWhatNoWatchSaw();
    void virtualNode_data();
    void virtualNode();
    void oddFolderNames_data();
    void oddFolderNames();
    void branchRebuildKeepsExpansion();
#ifndef Q_OS_WIN
    // A tmpfs's link counts.
    void expandArrowWhereSubfoldersMayBe();
#endif
    void refreshOfAncestorKeepsSelection();
    void refreshLeavesEditorOpen();
    void closingWithEditorOpenRenamesNothing();
    void watcherRebuildLeavesTypedFolder();
#ifndef Q_OS_WIN
    // Inotify's limits.
    void treeFollowsChangesWithoutWatches();
#endif
    void contextMenuActions();
    void emptyAreaKeepsTreeSelection_data();
    void emptyAreaKeepsTreeSelection();
    void rightClickOnEmptyAreaAfterLeftClick();
    void emptyAreaKeepsListSelection_data();
    void emptyAreaKeepsListSelection();
    void runWaitsForRead_data();
    void runWaitsForRead();

private:
    FolderTree *tree() { return child<FolderTree>("trvPath"); }
    FileListBox *list() { return child<FileListBox>("flbFiles"); }
    // Waits for the tree's reads of expanded folders.
    bool treeRead()
    {
        auto *model = static_cast<navigation::FolderModel *>(tree()->model());
        return QTest::qWaitFor([model] { return !model->isLoading(); }, 20000);
    }
    QString pathField() { return child<QLineEdit>("txtPath")->text(); }
    // As the list, the tree and the path field show them.
    QString desktop() const { return shown(m_dir->file(QStringLiteral("home/Desktop"))); }
    QString onDesktop(const QString &name) const { return shown(desktop() + u'/' + name); }
    QStringList names();
    // The node reached from the Desktop through the given names; find gives
    // an invalid index when there is none, node ends the test.
    QModelIndex find(const QStringList &names);
    QModelIndex node(const QStringList &names);
    void clickNode(const QModelIndex &index);
    void clickExpandButton(const QModelIndex &index);
    void apply(const char *button, const QString &path);
    // A folder on the Desktop made by its bytes, then shown by a refresh.
    void makeDesktopFolder(const QByteArray &name);
    QByteArray desktopBytes() const { return core::toNative(desktop()); }
    // A path below the Desktop by its bytes, as the tree shows it.
    QByteArray onDesktopBytes(const QByteArray &name) const
    {
        return core::toNative(shown(core::fromNative(desktopBytes() + '/' + name)));
    }
    QModelIndex shownNode(const QString &shown);
    QLineEdit *openEditor(const QModelIndex &index);
    QAction *action(QMenu *menu, const QString &text);
    // A point of the view's viewport below its last row.
    static QPoint emptyPoint(QAbstractItemView *view);
    // The texts of the popup menu that opens while act runs, which is closed
// at once; "no menu" when none opens.
    QStringList menuWhile(const std::function<void()> &act);

    std::unique_ptr<TestDir> m_dir;
    QList<QUrl> m_opened;
};

void TestNavigation::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    // Never the real user's folders.
    qputenv("HOME", QFile::encodeName(m_dir->file(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->file(QStringLiteral("config"))));
    for (const char *f : {"home/Desktop/note.txt", "home/Desktop/film.avi", "home/Desktop/alpha/a.txt",
                          "home/Desktop/alpha/b.TXT", "home/Desktop/alpha/c.avi",
                          "home/Desktop/alpha/.secret", "home/Desktop/alpha/inner/deep.txt",
                          "home/Desktop/Pic2/p.png", "home/Desktop/pic10/q.png",
                          "home/Desktop/.dotdir/x", "home/Desktop/beta/z.txt"})
        QVERIFY(m_dir->makeFile(QLatin1String(f)));
#ifdef Q_OS_WIN
    // Hidden there by their attribute, not their dot; and the tree's top
    // over the made-up home (Windows reads no HOME), the computer's drives
    // the system's.
    for (const char *hidden : {"home/Desktop/alpha/.secret", "home/Desktop/.dotdir"}) {
        const std::wstring at = m_dir->file(QLatin1String(hidden)).toStdWString();
        QVERIFY(::SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    m_roots = [this] {
        platform::Roots roots = platform::systemRoots();
        roots.desktop = m_dir->file(QStringLiteral("home/Desktop"));
        roots.desktopName = QStringLiteral("Desktop");
        roots.home = m_dir->file(QStringLiteral("home"));
        roots.homeName = {};
        roots.computerName = {};
        return roots;
    };
#endif
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(openWindow());
}

void TestNavigation::cleanup()
{
    closeWindow();
    // Windows removes no folder that is a current directory.
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
    m_opened.clear();
}

void TestNavigation::makeDesktopFolder(const QByteArray &name)
{
    QVERIFY(makeNativeDir(desktopBytes() + '/' + name));
    tree()->refresh(tree()->model()->index(0, 0));
}

QModelIndex TestNavigation::shownNode(const QString &shown)
{
    const QModelIndex root = tree()->model()->index(0, 0);
    for (int r = 0; r < tree()->model()->rowCount(root); ++r) {
        if (tree()->model()->index(r, 0, root).data().toString() == shown)
            return tree()->model()->index(r, 0, root);
    }
    return {};
}

QLineEdit *TestNavigation::openEditor(const QModelIndex &index)
{
    tree()->edit(index);
    return qobject_cast<QLineEdit *>(tree()->indexWidget(index));
}

QAction *TestNavigation::action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    qFatal("no action %s", qPrintable(text));
}

QStringList TestNavigation::names()
{
    QStringList out;
    const platform::NameList &names = list()->names();
    for (std::size_t i = 0; i < names.size(); ++i)
        out << names.shown(i);
    return out;
}

QModelIndex TestNavigation::find(const QStringList &path)
{
    QAbstractItemModel *model = tree()->model();
    QModelIndex at = model->index(0, 0);
    for (const QString &name : path) {
        QModelIndex found;
        for (int r = 0; r < model->rowCount(at); ++r) {
            if (model->index(r, 0, at).data().toString() == name)
                found = model->index(r, 0, at);
        }
        if (!found.isValid())
            return {};
        at = found;
    }
    return at;
}

QModelIndex TestNavigation::node(const QStringList &path)
{
    const QModelIndex at = find(path);
    if (!at.isValid())
        qFatal("no node %s", qPrintable(path.join(u'/')));
    return at;
}

void TestNavigation::clickNode(const QModelIndex &index)
{
    tree()->scrollTo(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(index).center());
    QVERIFY(listRead());
}

void TestNavigation::clickExpandButton(const QModelIndex &index)
{
    // In sight first: the computer's volumes are as many as the machine has.
    tree()->scrollTo(index);
    const QRect r = tree()->visualRect(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() - tree()->indentation() / 2, r.center().y()));
    QVERIFY(treeRead());
    QVERIFY(listRead());
}

void TestNavigation::apply(const char *button, const QString &path)
{
    child<QLineEdit>("txtPath")->setText(path);
    QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
    QVERIFY(listRead());
}

void TestNavigation::startShowsDesktop()
{
    QCOMPARE(pathField(), desktop());
    QCOMPARE(list()->directory(), desktop());
    QCOMPARE(QDir::currentPath(), m_dir->path()); // never the list's folder
    QCOMPARE(names(), QStringList({"film.avi", "note.txt"}));
    const QModelIndex root = tree()->model()->index(0, 0);
    QVERIFY(tree()->isExpanded(root));
    QCOMPARE(tree()->path(), desktop());
    // The computer, home, then the Desktop's folders in a file manager's
    // order: no hidden ones, case ignored, numbers in natural order.
    QStringList shown;
    for (int r = 0; r < tree()->model()->rowCount(root); ++r)
        shown << tree()->model()->index(r, 0, root).data().toString();
    QCOMPARE(shown, QStringList({texts::computerNode(), "home", "alpha", "beta", "Pic2", "pic10"}));
    QCOMPARE(node({texts::computerNode()}).data(FolderTree::PathRole).toString(), texts::computerNode());
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::clickMovesListAndPath()
{
    clickNode(node({"alpha"}));
    QCOMPARE(tree()->path(), onDesktop("alpha"));
    QCOMPARE(pathField(), onDesktop("alpha"));
    QCOMPARE(names(), QStringList({"a.txt", "b.TXT", "c.avi"}));
    QCOMPARE(QDir::currentPath(), m_dir->path()); // never the list's folder

    // A virtual folder: the list reads its folder again and stays, silently.
    clickNode(node({texts::computerNode()}));
    QCOMPARE(list()->directory(), onDesktop("alpha"));
    QCOMPARE(pathField(), onDesktop("alpha"));
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::repeatedEventsReadOnce()
{
    const quint64 before = list()->readCount();
    clickNode(node({"beta"})); // press and release: one read
    QCOMPARE(list()->readCount(), before + 1);
    QVERIFY(m_dir->makeFile(QStringLiteral("home/Desktop/beta/late.txt")));
    clickNode(node({"beta"}));
    QTest::keyClick(tree(), Qt::Key_Shift);
    QVERIFY(listRead());
    QCOMPARE(list()->readCount(), before + 1);
    QCOMPARE(names(), QStringList({"z.txt"})); // not read, so the new file is not there yet
    clickNode(node({"alpha"}));
    clickNode(node({"beta"}));
    QCOMPARE(names(), QStringList({"late.txt", "z.txt"}));
}

void TestNavigation::expandingOtherNodeMovesNothing()
{
    const quint64 before = list()->readCount();
    QSignalSpy expanding(tree(), &FolderTree::expanding);
    const QModelIndex alpha = node({"alpha"});
    clickExpandButton(alpha);
    QVERIFY(tree()->isExpanded(alpha));
    QCOMPARE(expanding.size(), 1);
    QCOMPARE(node({"alpha", "inner"}).data(FolderTree::PathRole).toString(), onDesktop("alpha/inner"));
    QVERIFY(tree()->visualRect(node({"alpha", "inner"})).isValid()); // shown once read
    QCOMPARE(tree()->path(), desktop());
    QCOMPARE(pathField(), desktop());
    QCOMPARE(list()->readCount(), before);
}

void TestNavigation::heldArrowKeyMovesListOnRelease()
{
    clickNode(node({"alpha"}));
    const quint64 before = list()->readCount();
    const auto send = [this](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, Qt::Key_Down, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(tree(), &event);
    };
    send(QEvent::KeyPress, false);
    send(QEvent::KeyRelease, true);
    QCOMPARE(list()->readCount(), before); // still held
    send(QEvent::KeyPress, true);
    send(QEvent::KeyRelease, false);
    QVERIFY(listRead());
    QCOMPARE(tree()->path(), onDesktop("Pic2"));
    QCOMPARE(pathField(), onDesktop("Pic2"));
    QCOMPARE(list()->readCount(), before + 1);
    QCOMPARE(names(), QStringList({"p.png"}));
}

void TestNavigation::typedPath_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed"); // %1: the Desktop's folder
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("error");

    const QStringList alpha{"a.txt", "b.TXT", "c.avi"};
    const QStringList desk{"film.avi", "note.txt"};
    QTest::newRow("folder") << "cmdOp" << "%1/alpha" << "alpha" << alpha << "" << "*.*" << "";
    QTest::newRow("folder, mask button") << "cmdAppM" << "%1/alpha" << "alpha" << alpha << "" << "*.*" << "";
    QTest::newRow("trailing slash") << "cmdOp" << "%1/alpha/" << "alpha" << alpha << "" << "*.*" << "";
    QTest::newRow("relative folder") << "cmdOp" << "alpha/inner" << "alpha/inner" << QStringList{"deep.txt"} << "" << "*.*" << "";
    QTest::newRow("file") << "cmdOp" << "%1/alpha/c.avi" << "alpha" << alpha << "c.avi" << "*.*" << "";
    QTest::newRow("bare file") << "cmdAppM" << "note.txt" << "" << desk << "note.txt" << "*.*" << "";
    QTest::newRow("pattern") << "cmdOp" << "%1/alpha/*.txt" << "alpha" << QStringList{"a.txt", "b.TXT"} << "" << "*.txt" << "";
    QTest::newRow("patterns") << "cmdOp" << "%1/alpha/*.avi;a*" << "alpha" << QStringList{"a.txt", "c.avi"} << "" << "*.avi;a*" << "";
    QTest::newRow("hidden file") << "cmdOp" << "%1/alpha/.secret" << "alpha" << QStringList{} << "" << ".secret" << "";
    QTest::newRow("missing folder") << "cmdOp" << "%1/nothere" << "" << desk << "" << "*.*"
                                    << texts::errorSettingPath(QStringLiteral("%1/nothere"));
    QTest::newRow("missing file") << "cmdAppM" << "%1/alpha/gone.txt" << "" << desk << "" << "*.*"
                                  << texts::errorSettingPath(QStringLiteral("%1/alpha/gone.txt"));
    QTest::newRow("pattern in a missing folder") << "cmdOp" << "%1/nothere/*.txt" << "" << desk << "" << "*.*"
                                                 << texts::errorSettingPath(QStringLiteral("%1/nothere/*.txt"));
    QTest::newRow("empty") << "cmdOp" << "" << "" << desk << "" << "*.*" << texts::errorSettingPath(QStringLiteral(""));
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << "cmdOp" << "%1\\alpha\\inner" << "alpha/inner" << QStringList{"deep.txt"} << "" << "*.*" << "";
    QTest::newRow("a device's name is no file here") << "cmdAppM" << "%1/alpha/CON" << "" << desk << "" << "*.*"
                                                    << texts::errorSettingPath(QStringLiteral("%1/alpha/CON"));
    QTest::newRow("a device's name with an extension") << "cmdAppM" << "%1/alpha/nul.txt" << "" << desk << "" << "*.*"
                                                      << texts::errorSettingPath(QStringLiteral("%1/alpha/nul.txt"));
#endif
}

void TestNavigation::typedPath()
{
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    const QString text = typed.contains(u"%1") ? typed.arg(desktop()) : typed;
    const QString where = folder.isEmpty() ? desktop() : onDesktop(folder);

    apply(qPrintable(button), text);
    QCOMPARE(list()->directory(), where);
    QCOMPARE(QDir::currentPath(), m_dir->path()); // never the list's folder
    QTEST(names(), "items");
    QCOMPARE(list()->selectedFilePath(), selected.isEmpty() ? QString() : shown(where + u'/' + selected));
    QTEST(list()->mask(), "mask");
    QTEST(child<QLineEdit>("txtMask")->text(), "mask");
    QCOMPARE(pathField(), text); // kept as typed
    QFETCH(QString, error);
    if (error.isEmpty()) {
        QVERIFY(m_box.shown.isEmpty());
        // The tree's selection follows, so the next event in the tree stays there.
        QCOMPARE(tree()->path(), where);
    } else {
        QCOMPARE(m_box.shown.size(), 1);
        QCOMPARE(m_box.shown[0].text, error.contains(u"%1") ? error.arg(desktop()) : error);
        QCOMPARE(tree()->path(), desktop());
    }
}

void TestNavigation::typedFolderMadeLater_data()
{
    QTest::addColumn<QString>("made");  // on the Desktop, after the tree read its parent
    QTest::addColumn<QString>("typed"); // %1: the Desktop's folder
    QTest::addColumn<QString>("node");  // the tree's folder afterwards, on the Desktop
    QTest::addColumn<QString>("shown"); // the list's folder, on the Desktop
    QTest::newRow("on the Desktop") << "fresh" << "%1/fresh" << "fresh" << "fresh";
    QTest::newRow("in a folder read") << "alpha/fresh" << "%1/alpha/fresh" << "alpha/fresh" << "alpha/fresh";
    QTest::newRow("two levels made") << "fresh/deeper" << "%1/fresh/deeper" << "fresh/deeper" << "fresh/deeper";
    QTest::newRow("relative") << "alpha/fresh" << "alpha/fresh/" << "alpha/fresh" << "alpha/fresh";
    QTest::newRow("with a pattern") << "alpha/fresh" << "%1/alpha/fresh/*.txt" << "alpha/fresh" << "alpha/fresh";
    QTest::newRow("hidden: its parent") << "alpha/.fresh" << "%1/alpha/.fresh" << "alpha" << "alpha/.fresh";
}

// The tree reads a folder again when a typed folder is not among the
// children it knows, so that it selects that folder and stays there.
void TestNavigation::typedFolderMadeLater()
{
    QFETCH(QString, made);
    QFETCH(QString, typed);
    QFETCH(QString, node);
    QFETCH(QString, shown);
    clickExpandButton(this->node({"alpha"}));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/") + made));
    apply("cmdOp", typed.contains(u"%1") ? typed.arg(desktop()) : typed);
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(list()->directory(), onDesktop(shown));
    QCOMPARE(tree()->path(), onDesktop(node));
    if (node != shown)
        return; // the tree shows no hidden folder; its next event goes to the parent
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, emptyPoint(tree()));
    QVERIFY(listRead());
    QCOMPARE(list()->directory(), onDesktop(shown));
    QCOMPARE(pathField(), onDesktop(shown));
}

void TestNavigation::typedFileAgainDoesNothing()
{
    apply("cmdOp", onDesktop("alpha/b.TXT"));
    const quint64 reads = list()->readCount();
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QVERIFY(listRead());
    QCOMPARE(list()->readCount(), reads);
    QCOMPARE(list()->selectedFilePath(), onDesktop("alpha/b.TXT"));
#ifdef Q_OS_WIN
    // Letter case does not count on this file system: the same file.
    apply("cmdOp", onDesktop("alpha/B.txt"));
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(list()->readCount(), reads);
#else
    // Letter case counts on this file system: another name, no such file,
    // so the check refuses it.
    apply("cmdOp", onDesktop("alpha/B.txt"));
    QCOMPARE(m_box.shown.size(), 1);
#endif
    QCOMPARE(list()->selectedFilePath(), onDesktop("alpha/b.TXT"));
}

void TestNavigation::maskFieldApplies()
{
    clickNode(node({"alpha"}));
    auto *mask = child<QLineEdit>("txtMask");
    mask->setText(QStringLiteral(" *.avi ; *.TXT "));
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QVERIFY(listRead());
    QCOMPARE(names(), QStringList({"a.txt", "b.TXT", "c.avi"}));
    QCOMPARE(list()->mask(), "*.avi;*.TXT");
    QCOMPARE(mask->text(), "*.avi;*.TXT");
    mask->setText(QStringLiteral("*.avi"));
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QVERIFY(listRead());
    QCOMPARE(names(), QStringList({"c.avi"}));
    QCOMPARE(pathField(), onDesktop("alpha"));
    // The mask stays for the next folder; an empty field means every file.
    clickNode(node({"beta"}));
    QCOMPARE(names(), QStringList());
    mask->clear();
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QVERIFY(listRead());
    QCOMPARE(mask->text(), "*.*");
    QCOMPARE(names(), QStringList({"z.txt"}));
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::applyReadsOnce_data()
{
    QTest::addColumn<QString>("typed"); // %1: the Desktop's folder
    QTest::addColumn<QString>("maskField");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("mask"); // in force afterwards
    QTest::addColumn<QStringList>("items");
    const QStringList alpha{"a.txt", "b.TXT", "c.avi"};
    QTest::newRow("another folder, another mask") << "%1/alpha" << "*.avi" << 1 << "*.avi" << QStringList{"c.avi"};
    QTest::newRow("another folder, same mask") << "%1/alpha" << "*.*" << 1 << "*.*" << alpha;
    QTest::newRow("same folder, another mask") << "%1" << "*.txt" << 1 << "*.txt" << QStringList{"note.txt"};
    QTest::newRow("same folder, same mask") << "%1" << "*.*" << 0 << "*.*" << QStringList{"film.avi", "note.txt"};
    QTest::newRow("pattern path, another mask") << "%1/alpha/*.txt" << "*.avi" << 1 << "*.txt"
                                                << QStringList{"a.txt", "b.TXT"};
    QTest::newRow("pattern path, that mask") << "%1/alpha/*.txt" << "*.txt" << 1 << "*.txt"
                                             << QStringList{"a.txt", "b.TXT"};
    QTest::newRow("file path, another mask") << "%1/alpha/c.avi" << "*.avi" << 1 << "*.avi" << QStringList{"c.avi"};
    QTest::newRow("file outside the mask") << "%1/alpha/a.txt" << "*.avi" << 1 << "a.txt" << QStringList{"a.txt"};
    QTest::newRow("hidden file") << "%1/alpha/.secret" << "*.*" << 1 << ".secret" << QStringList{};
}

// An apply reads the list once, whatever it changes; the mask field then
// shows the mask in force, and so it does after a sync from the tree.
void TestNavigation::applyReadsOnce()
{
    QFETCH(QString, typed);
    QFETCH(QString, maskField);
    QFETCH(int, reads);
    auto *mask = child<QLineEdit>("txtMask");
    const quint64 before = list()->readCount();
    mask->setText(maskField);
    apply("cmdOp", typed.arg(desktop()));
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(list()->readCount(), before + quint64(reads));
    QTEST(list()->mask(), "mask");
    QTEST(mask->text(), "mask");
    QTEST(names(), "items");

    // Typed but not applied: the next sync from the tree puts back the mask
    // in force.
    mask->setText(QStringLiteral("*.zzz"));
    clickNode(node({"beta"}));
    QTEST(mask->text(), "mask");
    QTEST(list()->mask(), "mask");
}

void TestNavigation::hiddenFileMaskStays()
{
    apply("cmdOp", onDesktop("alpha/.secret"));
    clickNode(node({"beta"}));
    QCOMPARE(list()->directory(), onDesktop("beta"));
    QCOMPARE(names(), QStringList());
    QCOMPARE(child<QLineEdit>("txtMask")->text(), ".secret");
}

void TestNavigation::vanishedFolderLeavesList()
{
    const QModelIndex beta = node({"beta"});
    QVERIFY(QDir(onDesktop("beta")).removeRecursively());
    const quint64 before = list()->readCount();
    clickNode(beta);
    QCOMPARE(list()->directory(), desktop());
    // The press tries the folder and reads the old one again; the release,
    // asking the same at once, takes the press's answer.
    QCOMPARE(list()->readCount(), before + 1);
    QCOMPARE(names(), QStringList({"film.avi", "note.txt"}));
    QCOMPARE(pathField(), desktop());
    QVERIFY(m_box.shown.isEmpty());
}

#ifndef Q_OS_WIN
void TestNavigation::deniedFolderLeavesList()
{
    // Root enters any folder, so the attempt runs in a child that has given
    // up root. Everything on the way stays open to others but the last folder.
    for (const QString &dir : {m_dir->path(), m_dir->file("home"), desktop(), onDesktop("alpha")})
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(onDesktop("beta")).constData(), 0700) == 0);
    clickNode(node({"alpha"}));
    if (const QString why = noOtherUser(); !why.isEmpty())
        QSKIP(qPrintable("acts as another user: " + why));

    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        if (::access(QFile::encodeName(onDesktop("beta")).constData(), X_OK) == 0)
            ::_exit(11); // still allowed: the test would prove nothing
        FileListBox &files = *list();
        const quint64 before = files.readCount();
        files.pointAt(onDesktop("beta"));
        const bool stayed = readEnded(&files) && files.directory() == onDesktop("alpha") && files.readCount() == before + 1
            && files.names().size() == 3 && QDir::currentPath() == m_dir->path();
        ::_exit(stayed ? 0 : 12);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestNavigation::shownFolderCanBeUnmounted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("typed relative") << "relative";
    QTest::newRow("clicked in the tree") << "clicked";
    QTest::newRow("a file selected in it") << "file";
}

// The list keeps its folder by path and identity, not as the process's
// current directory, so a stick it shows can be taken out: the unmount is
// not refused as busy.
void TestNavigation::shownFolderCanBeUnmounted()
{
    QFETCH(QString, how);
    SmallDisk stick(1 << 20);
    if (!stick.isMounted())
        QSKIP(qPrintable("no tmpfs can be mounted here: " + stick.whyNot()));
    QVERIFY(stick.makeFile(QStringLiteral("song.mp3")));
    QVERIFY(stick.makeDir(QStringLiteral("inner")));
    // On the Desktop, so that the tree shows it.
    const QString at = onDesktop("stick");
    QVERIFY(QFile::link(stick.path(), at));
    tree()->refresh(tree()->model()->index(0, 0));
    if (how == u"typed") {
        apply("cmdOp", stick.path());
    } else if (how == u"relative") {
        apply("cmdOp", QStringLiteral("stick"));
    } else if (how == u"clicked") {
        clickNode(node({"stick"}));
    } else {
        apply("cmdOp", stick.file(QStringLiteral("song.mp3")));
        QCOMPARE(list()->selectedIndex(), 0);
    }
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(names(), QStringList({"song.mp3"}));
    QCOMPARE(QDir::currentPath(), m_dir->path()); // where the program started
    // Named as the system names it, the link resolved.
    QCOMPARE(list()->directory(), stick.path());

    // Taken out for real: no lazy unmount. A look of the tree's at the
    // folder just selected (its watch, its arrows) may hold it a moment.
    bool out = false;
    QTRY_VERIFY2_WITH_TIMEOUT(out || (out = ::umount2(QFile::encodeName(stick.path()).constData(), 0) == 0),
                              ::strerror(errno), 5000);
    // Pointed at again, the list shows the empty folder the stick was on.
    list()->pointAt(stick.path());
    QVERIFY(listRead());
    QCOMPARE(names(), QStringList());
    clickNode(node({"alpha"}));
    QCOMPARE(names(), QStringList({"a.txt", "b.TXT", "c.avi"}));
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::foldersDifferingInCase()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("home/Desktop/beta/Case/upper.txt")));
    QVERIFY(m_dir->makeFile(QStringLiteral("home/Desktop/beta/case/lower.txt")));
    clickNode(node({"beta"}));
    clickExpandButton(node({"beta"}));
    clickNode(node({"beta", "Case"}));
    QCOMPARE(names(), QStringList({"upper.txt"}));
    clickNode(node({"beta", "case"}));
    QCOMPARE(pathField(), onDesktop("beta/case"));
    QCOMPARE(names(), QStringList({"lower.txt"}));
    apply("cmdOp", onDesktop("beta/Case"));
    QCOMPARE(list()->directory(), onDesktop("beta/Case"));
    QCOMPARE(tree()->path(), onDesktop("beta/Case"));
}
#endif

void TestNavigation::rename_data()
{
    QTest::addColumn<QByteArray>("folder"); // on the Desktop
    QTest::addColumn<QString>("typed");     // %1: the editor's text when it opened
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("after"); // the folder's name on disk afterwards
    const QByteArray cp1251("\xcf\xe0\xef\xea\xe0 cp1251");
    const QByteArray rlo("evil\xe2\x80\xaegpj.exe");
    QTest::newRow("renamed") << QByteArray("beta") << "zeta" << "" << QByteArray("zeta");
    QTest::newRow("taken by a folder") << QByteArray("beta") << "alpha" << texts::renameFailed(QStringLiteral("alpha")) + '.' << QByteArray("beta");
    QTest::newRow("taken by a file") << QByteArray("beta") << "note.txt" << texts::renameFailed(QStringLiteral("note.txt")) + '.'
                                     << QByteArray("beta");
    QTest::newRow("with a separator") << QByteArray("beta") << "a/b" << texts::renameFailed(QStringLiteral("a/b")) + '.' << QByteArray("beta");
    QTest::newRow("unchanged") << QByteArray("beta") << "%1" << "" << QByteArray("beta");
    QTest::newRow("emptied: left as it was") << QByteArray("beta") << "" << "" << QByteArray("beta");
    QTest::newRow("right-to-left override edited as it is") << rlo << "%1 2" << "" << rlo + " 2";
#ifdef Q_OS_WIN
    // What the system's checks would trim or take for a device.
    QTest::newRow("to a name ending in a dot") << QByteArray("beta") << "zeta." << texts::renameFailed(QStringLiteral("zeta.")) + '.' << QByteArray("beta");
    QTest::newRow("to a device's name") << QByteArray("beta") << "NUL" << texts::renameFailed(QStringLiteral("NUL")) + '.' << QByteArray("beta");
    QTest::newRow("with a backslash") << QByteArray("beta") << "a\\b" << texts::renameFailed(QStringLiteral("a\\b")) + '.' << QByteArray("beta");
    QTest::newRow("letter case only") << QByteArray("beta") << "Beta" << "" << QByteArray("Beta");
#else
    // Names NTFS cannot hold.
    QTest::newRow("invalid bytes kept where not edited") << cp1251 << "%1 new" << "" << cp1251 + " new";
    QTest::newRow("line break edited as it is") << QByteArray("two\nlines") << "%1 2" << "" << QByteArray("two\nlines 2");
#endif
}

// Through the in-place editor, as the user renames.
void TestNavigation::rename()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QByteArray, after);
    if (folder != "beta") {
        makeDesktopFolder(folder);
        QVERIFY(makeNativeFile(desktopBytes() + '/' + folder + "/z.txt"));
    }
    const QModelIndex index = shownNode(core::displayName(folder));
    QVERIFY(index.isValid());
    const QPointer<QLineEdit> editor = openEditor(index);
    QVERIFY(editor);
    // The editor holds the real name, not the one shown, and a screen
    // reader hears which folder it renames.
    QCOMPARE(core::toNative(editor->text()), folder);
    QCOMPARE(QAccessible::queryAccessibleInterface(editor)->text(QAccessible::Name),
             texts::renameEditor(core::displayName(folder)));
    editor->setText(typed.contains(u"%1") ? typed.arg(editor->text()) : typed);
    // A refusal's box opens once the view's edit is over, not within its commit.
    bool editingAtBox = false;
    m_box.onShow = [&] { editingAtBox = editor && editor->isVisible(); };
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editor);
    // The disk answers off the window's thread.
    QTRY_VERIFY(!tree()->isRenaming());
    m_box.onShow = {};

    if (error.isEmpty()) {
        QVERIFY(m_box.shown.isEmpty());
    } else {
        QCOMPARE(m_box.shown.size(), 1);
        QCOMPARE(m_box.shown[0].text, error);
        QVERIFY(!editingAtBox);
    }
    const QModelIndex renamed = shownNode(core::displayName(after));
    QVERIFY(renamed.isValid());
    QCOMPARE(core::toNative(renamed.data(FolderTree::PathRole).toString()), onDesktopBytes(after));
    QVERIFY(platform::isExistingFile(core::fromNative(onDesktopBytes(after + "/z.txt"))));
    // Siblings stay in order: zeta moves to the end.
    if (after == "zeta")
        QCOMPARE(renamed.row(), tree()->model()->rowCount(renamed.parent()) - 1);
}

void TestNavigation::changeInSelectedFolderRebuildsBranch()
{
    const QModelIndex alpha = node({"alpha"});
    clickExpandButton(alpha);
    clickNode(alpha);
    const quint64 reads = list()->readCount();
    QSignalSpy expanding(tree(), &FolderTree::expanding);
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/alpha/new")));
    QTRY_COMPARE(tree()->model()->rowCount(node({"alpha"})), 2);
    QVERIFY(tree()->isExpanded(node({"alpha"})));
    QCOMPARE(expanding.size(), 0); // the tree's own doing, no event
    QCOMPARE(list()->readCount(), reads); // the list already shows that folder
    QCOMPARE(pathField(), onDesktop("alpha"));

    // A folder not selected is not watched.
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/beta/unseen")));
    clickExpandButton(node({"beta"}));
    QCOMPARE(tree()->model()->rowCount(node({"beta"})), 1);
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/beta/later")));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/alpha/marker")));
    QTRY_COMPARE(tree()->model()->rowCount(node({"alpha"})), 3);
    QCOMPARE(tree()->model()->rowCount(node({"beta"})), 1);
}

// A rebuild reads the selected folder's subfolders again, not only the
// names the watch reported: folders made in it while another was selected,
// and in read folders below it, which no watch follows.
void TestNavigation::rebuildReadsWhatNoWatchSaw()
{
    const QModelIndex desktopNode = tree()->model()->index(0, 0);
    clickExpandButton(node({"alpha"}));
    clickNode(node({"beta"}));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/made while beta was selected")));
    clickNode(desktopNode);
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/alpha/made below")));
    QVERIFY(m_dir->makeFile(QStringLiteral("home/Desktop/zz.tmp")));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/made while watched")));
    QTRY_VERIFY(find({"made while watched"}).isValid());
    QVERIFY(find({"made while beta was selected"}).isValid());
    QVERIFY(find({"alpha", "made below"}).isValid());
    QVERIFY(tree()->isExpanded(node({"alpha"})));
    QCOMPARE(tree()->path(), desktop());
}

void TestNavigation::virtualNode_data()
{
    QTest::addColumn<bool>("sameNamedFolder"); // a folder named as the node, in the list's folder
    QTest::newRow("the computer") << false;
    QTest::newRow("the computer beside a folder of its name") << true;
}

// A virtual node names no folder: the list reads its folder again and stays.
void TestNavigation::virtualNode()
{
    QFETCH(bool, sameNamedFolder);
    if (sameNamedFolder)
        QVERIFY(m_dir->makeFile("home/Desktop/" + texts::computerNode() + "/inside.txt"));
    const QModelIndex computer = tree()->model()->index(0, 0, tree()->model()->index(0, 0));
    QCOMPARE(computer.data().toString(), texts::computerNode());
    const quint64 before = list()->readCount();
    clickNode(computer);
    QCOMPARE(tree()->path(), texts::computerNode());
    QCOMPARE(list()->directory(), desktop());
    QCOMPARE(QDir::currentPath(), m_dir->path()); // never the list's folder
    QCOMPARE(names(), QStringList({"film.avi", "note.txt"}));
    QCOMPARE(pathField(), desktop());
    QVERIFY(list()->readCount() > before);
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::oddFolderNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("right-to-left override") << QByteArray("evil\xe2\x80\xaegpj.exe") << "evil?gpj.exe";
    QTest::newRow("isolate") << QByteArray("a\xe2\x81\xa6" "b") << "a?b";
#ifdef Q_OS_WIN
    // Names the system's path rules would change or take for a device.
    QTest::newRow("ends in a dot") << QByteArray("dot.") << "dot.";
    QTest::newRow("ends in a space") << QByteArray("space ") << "space ";
    QTest::newRow("a device's name") << QByteArray("CON") << "CON";
    QTest::newRow("a device's name with an extension") << QByteArray("com1.txt") << "com1.txt";
#else
    // Names NTFS cannot hold.
    QTest::newRow("cp1251, no valid UTF-8") << QByteArray("\xcf\xe0\xef\xea\xe0 cp1251")
                                            << QString(5, QChar::ReplacementCharacter) + " cp1251";
    QTest::newRow("line break") << QByteArray("two\nlines") << "two?lines";
    QTest::newRow("wildcards") << QByteArray("Фото 2024?*") << "Фото 2024?*";
#endif
    QTest::newRow("255 bytes, the longest name") << QByteArray(255, 'n') << QString(255, u'n');
}

// Every folder a disk holds is in the tree, shown so that it cannot break
// or reorder the line, and hands its own bytes on when clicked.
void TestNavigation::oddFolderNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    makeDesktopFolder(name);
    QVERIFY(makeNativeFile(desktopBytes() + '/' + name + "/in.txt"));
    const QModelIndex index = shownNode(shown);
    QVERIFY(index.isValid());
    const QByteArray path = onDesktopBytes(name);
    QCOMPARE(core::toNative(index.data(FolderTree::PathRole).toString()), path);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), core::displayName(path));
    QCOMPARE(index.data(Qt::EditRole).toString(), core::fromNative(name));
    clickNode(index);
    QCOMPARE(core::toNative(tree()->path()), path);
    QCOMPARE(core::toNative(list()->directory()), path);
    QCOMPARE(names(), QStringList({"in.txt"}));
    QCOMPARE(core::toNative(pathField()), path);
    QVERIFY(m_box.shown.isEmpty());
}

// A change in the Desktop's folder rebuilds its branch: what was expanded
// anywhere stays expanded, the selection stays, and no event moves the list.
void TestNavigation::branchRebuildKeepsExpansion()
{
    clickExpandButton(node({texts::computerNode()}));
    clickExpandButton(node({"home"}));
    clickExpandButton(node({"alpha"}));
    clickExpandButton(node({"home", "Desktop"}));
    clickNode(tree()->model()->index(0, 0));
    const quint64 reads = list()->readCount();
    QSignalSpy expanding(tree(), &FolderTree::expanding);
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/gamma")));
    QTRY_VERIFY(find({"gamma"}).isValid());
    for (const QStringList &path : {QStringList{texts::computerNode()}, QStringList{"home"}, QStringList{"alpha"},
                                    QStringList{"home", "Desktop"}})
        QVERIFY2(tree()->isExpanded(node(path)), qPrintable(path.join(u'/')));
    QCOMPARE(tree()->path(), desktop());
    QCOMPARE(expanding.size(), 0);
    QCOMPARE(list()->readCount(), reads);
}

#ifndef Q_OS_WIN
// No arrow beside a folder the file system says holds no subfolders; one
// made later brings the arrow back when the user turns to the folder.
void TestNavigation::expandArrowWhereSubfoldersMayBe()
{
    SmallDisk disk(1 << 20);
    if (!disk.isMounted())
        QSKIP(qPrintable("no tmpfs can be mounted here: " + disk.whyNot()));
    QVERIFY(disk.makeDir(QStringLiteral("empty")) && disk.makeDir(QStringLiteral("full/sub")));
    QVERIFY(disk.makeFile(QStringLiteral("files/a.txt")));
    QVERIFY(QFile::link(disk.path(), onDesktop("disk")));
    tree()->refresh(tree()->model()->index(0, 0));
    clickExpandButton(node({"disk"}));
    for (const char *name : {"empty", "files", "full"}) {
        const QModelIndex at = node({"disk", QLatin1String(name)});
        clickExpandButton(at);
        QCOMPARE(tree()->isExpanded(at), qstrcmp(name, "full") == 0);
    }
    QVERIFY(disk.makeDir(QStringLiteral("empty/later")));
    clickExpandButton(node({"disk", "empty"}));
    QVERIFY(tree()->isExpanded(node({"disk", "empty"})));
    QVERIFY(find({"disk", "empty", "later"}).isValid());
    QVERIFY(disk.makeDir(QStringLiteral("files/later")));
    clickNode(node({"disk", "files"}));
    QTest::keyClick(tree(), Qt::Key_Right);
    QVERIFY(treeRead());
    QVERIFY(listRead());
    QVERIFY(tree()->isExpanded(node({"disk", "files"})));
}
#endif

void TestNavigation::refreshOfAncestorKeepsSelection()
{
    clickExpandButton(node({"alpha"}));
    clickNode(node({"alpha", "inner"}));
    QCOMPARE(list()->directory(), onDesktop("alpha/inner"));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/alpha/fresh")));
    std::unique_ptr<QMenu> menu(tree()->contextMenuFor(tree()->model()->index(0, 0)));
    action(menu.get(), texts::refreshAction())->trigger();
    QTRY_VERIFY(find({"alpha", "fresh"}).isValid()); // read below too
    QCOMPARE(tree()->path(), onDesktop("alpha/inner"));
    QVERIFY(tree()->isExpanded(node({"alpha"})));
    QCOMPARE(list()->directory(), onDesktop("alpha/inner"));
    QCOMPARE(pathField(), onDesktop("alpha/inner"));
}

void TestNavigation::refreshLeavesEditorOpen()
{
    const QPointer<QLineEdit> editor = openEditor(node({"beta"}));
    QVERIFY(editor);
    editor->setText(QStringLiteral("bet"));
    // Folders made before and after the edited one move its row both ways.
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/aaa")));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/zzz")));
    QTRY_VERIFY(find({"aaa"}).isValid() && find({"zzz"}).isValid());
    QVERIFY(editor);
    QCOMPARE(tree()->indexWidget(node({"beta"})), editor.data());
    QCOMPARE(editor->text(), "bet");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editor);
    QTRY_VERIFY(!tree()->isRenaming());
    QVERIFY(QFileInfo::exists(onDesktop("bet/z.txt")));
    QVERIFY(shownNode(QStringLiteral("bet")).isValid());
}

// The editor commits as the window goes, but closing saves nothing: the
// folder keeps its name and no box opens on a window half gone.
void TestNavigation::closingWithEditorOpenRenamesNothing()
{
    const QPointer<QLineEdit> editor = openEditor(node({"beta"}));
    QVERIFY(editor);
    editor->setText(QStringLiteral("bet"));
    closeWindow();
    QVERIFY(m_box.shown.isEmpty());
    QVERIFY(QFileInfo::exists(onDesktop("beta")));
    QVERIFY(!QFileInfo::exists(onDesktop("bet")));
}

// The tree's own rebuild never takes the list away from a typed folder the
// tree does not show.
void TestNavigation::watcherRebuildLeavesTypedFolder()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("home/Desktop/alpha/.hid/h.txt")));
    clickExpandButton(node({"alpha"}));
    const QString typed = onDesktop("alpha/.hid");
    apply("cmdOp", typed);
    QCOMPARE(list()->directory(), typed);
    QCOMPARE(tree()->path(), onDesktop("alpha"));
    const quint64 reads = list()->readCount();
    QVERIFY(m_dir->makeFile(QStringLiteral("home/Desktop/alpha/new.txt")));
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/alpha/newdir")));
    QTRY_VERIFY(find({"alpha", "newdir"}).isValid());
    QCOMPARE(list()->directory(), typed);
    QCOMPARE(names(), QStringList({"h.txt"}));
    QCOMPARE(list()->readCount(), reads);
    QCOMPARE(pathField(), typed);
}

#ifndef Q_OS_WIN
// With every inotify watch of the user taken, the tree still shows a folder
// made in the selected one, found by looking again. In a child, which takes
// the watches away from itself before it makes its tree (an inotify instance
// made before would keep its limits).
void TestNavigation::treeFollowsChangesWithoutWatches()
{
    const SmallDisk scratch(1 << 20);
    for (const QString &dir : {m_dir->path(), m_dir->file("home"), desktop(), onDesktop("alpha"), scratch.path()})
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    const QString got = inChild([] { return true; }, [&]() -> QString {
        InotifyExhaustion exhaustion;
        if (const QString why = exhaustion.take(InotifyExhaustion::Kind::Watches, QFile::encodeName(scratch.path()));
            !why.isEmpty())
            return QStringLiteral("no exhaustion: ") + why;
        FolderTree own(navigation::FolderModel::Roots{
            .desktop = desktop(), .desktopName = QStringLiteral("Desktop"), .home = m_dir->file("home")});
        QAbstractItemModel *model = own.model();
        const QModelIndex root = model->index(0, 0);
        QModelIndex alpha;
        for (int r = 0; r < model->rowCount(root); ++r) {
            if (model->index(r, 0, root).data().toString() == u"alpha")
                alpha = model->index(r, 0, root);
        }
        model->fetchMore(alpha);
        own.selectionModel()->setCurrentIndex(alpha, QItemSelectionModel::ClearAndSelect);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        if (!m_dir->makeDir(QStringLiteral("home/Desktop/alpha/later")))
            return QStringLiteral("mkdir");
        const auto shown = [&] {
            for (int r = 0; r < model->rowCount(alpha); ++r) {
                if (model->index(r, 0, alpha).data().toString() == u"later")
                    return true;
            }
            return false;
        };
        while (!shown() && inserted.wait(5000)) {
        }
        return shown() ? QString() : QStringLiteral("the new folder never showed");
    });
    QCOMPARE(got, QString());
}
#endif

void TestNavigation::contextMenuActions()
{
#ifdef Q_OS_WIN
    const QByteArray name("CON");
    const QString shownName = QStringLiteral("CON");
#else
    const QByteArray name("\xcf\xe0\xef\xea\xe0");
    const QString shownName(5, QChar::ReplacementCharacter);
#endif
    makeDesktopFolder(name);
    const QModelIndex folder = shownNode(shownName);
    const QString path = folder.data(FolderTree::PathRole).toString();
    std::unique_ptr<QMenu> menu(tree()->contextMenuFor(folder));
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << a->text();
    QCOMPARE(texts, QStringList({texts::openInFileManager(), texts::copyPath(), texts::renameAction(), "", texts::refreshAction()}));

    action(menu.get(), texts::copyPath())->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), path);

    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    action(menu.get(), texts::openInFileManager())->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(m_opened.size(), 1);
#ifdef Q_OS_WIN
    QCOMPARE(m_opened[0], QUrl::fromLocalFile(QDir::fromNativeSeparators(path)));
#else
    QCOMPARE(QByteArray::fromPercentEncoding(m_opened[0].toEncoded()), "file://" + core::toNative(path));
#endif

    QVERIFY(makeNativeDir(core::toNative(path) + "/sub"));
    clickExpandButton(folder);
    QCOMPARE(tree()->model()->rowCount(folder), 1);
    QVERIFY(makeNativeDir(core::toNative(path) + "/sub2"));
    action(menu.get(), texts::refreshAction())->trigger();
    QTRY_COMPARE(tree()->model()->rowCount(folder), 2);

    action(menu.get(), texts::renameAction())->trigger();
    QVERIFY(qobject_cast<QLineEdit *>(tree()->indexWidget(folder)));

    // Fixed names: no rename; a virtual node: no folder to open or copy.
    menu.reset(tree()->contextMenuFor(tree()->model()->index(0, 0, tree()->model()->index(0, 0))));
    texts.clear();
    for (const QAction *a : menu->actions())
        texts << a->text();
    QCOMPARE(texts, QStringList({texts::renameAction(), "", texts::refreshAction()}));
    QVERIFY(!action(menu.get(), texts::renameAction())->isEnabled());
    menu.reset(tree()->contextMenuFor(node({"home"})));
    QVERIFY(!action(menu.get(), texts::renameAction())->isEnabled());
}

QPoint TestNavigation::emptyPoint(QAbstractItemView *view)
{
    const QPoint p(view->viewport()->width() / 2, view->viewport()->height() - 4);
    if (view->indexAt(p).isValid())
        qFatal("no empty area in %s", view->metaObject()->className());
    return p;
}

QStringList TestNavigation::menuWhile(const std::function<void()> &act)
{
    QStringList texts;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = true;
        for (const QAction *a : menu->actions())
            texts << a->text();
        menu->close();
    });
    poll.start();
    // A menu runs its own loop, so act returns once it has closed.
    act();
    poll.stop();
    return seen ? texts : QStringList{QStringLiteral("no menu")};
}

// As in the platform's tree, a click beside the nodes never leaves the tree
// without a selected folder: the watch and the list stay on it.
void TestNavigation::emptyAreaKeepsTreeSelection_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("onSelected"); // on the selected node, else below the nodes
    QTest::newRow("left click below the nodes") << int(Qt::LeftButton) << int(Qt::NoModifier) << false;
    QTest::newRow("middle click below the nodes") << int(Qt::MiddleButton) << int(Qt::NoModifier) << false;
    QTest::newRow("ctrl+left click below the nodes") << int(Qt::LeftButton) << int(Qt::ControlModifier) << false;
    QTest::newRow("ctrl+left click on the selected node") << int(Qt::LeftButton) << int(Qt::ControlModifier) << true;
}

void TestNavigation::emptyAreaKeepsTreeSelection()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(bool, onSelected);
    const QModelIndex alpha = node({"alpha"});
    clickExpandButton(alpha);
    clickNode(alpha);
    const quint64 reads = list()->readCount();
    const QPoint at = onSelected ? tree()->visualRect(alpha).center() : emptyPoint(tree());
    QTest::mouseClick(tree()->viewport(), Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers), at);
    QCOMPARE(tree()->path(), onDesktop("alpha"));
    QVERIFY(tree()->selectionModel()->isSelected(node({"alpha"})));
    QCOMPARE(list()->directory(), onDesktop("alpha"));
    QCOMPARE(pathField(), onDesktop("alpha"));
    QCOMPARE(list()->readCount(), reads);
    // Still watched: a folder made there shows.
    QVERIFY(m_dir->makeDir(QStringLiteral("home/Desktop/alpha/made")));
    QTRY_VERIFY(find({"alpha", "made"}).isValid());
    // Ctrl+Space would toggle the selection away too.
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(listRead());
    QCOMPARE(tree()->path(), onDesktop("alpha"));
    QVERIFY(m_box.shown.isEmpty());
}

// A right click below the nodes opens the selected folder's menu, also after
// a left click there.
void TestNavigation::rightClickOnEmptyAreaAfterLeftClick()
{
    clickNode(node({"beta"}));
    const QPoint at = emptyPoint(tree());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
    const QStringList texts = menuWhile([&] { QTest::mousePress(tree()->viewport(), Qt::RightButton, {}, at); });
    QTest::mouseRelease(tree()->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(texts, QStringList({texts::openInFileManager(), texts::copyPath(), texts::renameAction(), "", texts::refreshAction()}));
    QCOMPARE(tree()->path(), onDesktop("beta"));
    QCOMPARE(pathField(), onDesktop("beta"));
}

void TestNavigation::emptyAreaKeepsListSelection_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("onSelected");
    QTest::newRow("left click below the entries") << int(Qt::NoModifier) << false;
    QTest::newRow("ctrl+left click below the entries") << int(Qt::ControlModifier) << false;
    QTest::newRow("ctrl+left click on the selected entry") << int(Qt::ControlModifier) << true;
}

void TestNavigation::emptyAreaKeepsListSelection()
{
    QFETCH(int, modifiers);
    QFETCH(bool, onSelected);
    clickNode(node({"alpha"}));
    FileListBox *files = list();
    const QModelIndex b = files->model()->index(1, 0);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(b).center());
    QCOMPARE(files->selectedFilePath(), onDesktop("alpha/b.TXT"));
    const QPoint at = onSelected ? files->visualRect(b).center() : emptyPoint(files);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), at);
    QCOMPARE(files->selectedFilePath(), onDesktop("alpha/b.TXT"));
    QTest::keyClick(files, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(files->selectedFilePath(), onDesktop("alpha/b.TXT"));
}

void TestNavigation::runWaitsForRead_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("the read ends whole") << false;
    QTest::newRow("the read is stopped") << true;
}

// «Готово» pressed while the list reads the folder just clicked lists that
// folder once it is whole, never the old one or a part of the new; a read
// stopped takes the run with it.
void TestNavigation::runWaitsForRead()
{
    QFETCH(bool, stopped);
    const QModelIndex alpha = node({"alpha"});
    tree()->scrollTo(alpha);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(alpha).center());
    QVERIFY(list()->isReading());
    QTest::mouseClick(child<QPushButton>("cmdGo"), Qt::LeftButton);
    QVERIFY(pane()->wholeText().isEmpty());
    if (stopped)
        list()->files()->cancelRead();
    QVERIFY(listRead());
    waitForJobs(); // the run, once it starts
    QCOMPARE(pane()->wholeText(), stopped ? QByteArray() : QByteArray("a.txt\r\nb.TXT\r\nc.avi\r\n"));
    QCOMPARE(list()->directory(), stopped ? desktop() : onDesktop("alpha"));
    QCOMPARE(pathField(), list()->directory());
    QVERIFY(m_box.shown.isEmpty());
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
