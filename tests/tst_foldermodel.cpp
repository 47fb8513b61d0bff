// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filesystem.h"
#include "navigation/foldermodel.h"
#include "platform/folderwatcher.h"
#include "core/names.h"
#include "texts/texts.h"

#include "mappedplugins.h"
#include "testdir.h"
#ifndef Q_OS_WIN
#include "inchild.h"
#include "inotifylimits.h"
#include "smalldisk.h"
#endif

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColorSpace>
#include <QFileIconProvider>
#include <QIcon>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tabulo;
using navigation::FolderModel;
using platform::FolderWatcher;

#ifndef Q_OS_WIN
namespace {

// The pictures the tree's nodes show.
enum class TreeIcon { Desktop, Computer, Drive, Folder, OpenFolder };

struct IconNode
{
    const char *row;
    QList<QByteArray> path; // shown names from the Desktop
    bool open;              // the node the file list shows
    TreeIcon icon;
    const char *themeName;
};

// The computer's node as the tree names it.
const QByteArray computerName = texts::computerNode().toUtf8();

const IconNode iconNodes[] = {
    {"Desktop", {}, false, TreeIcon::Desktop, "user-desktop"},
    {"computer", {computerName}, false, TreeIcon::Computer, "computer"},
    {"volume", {computerName, "Volume"}, false, TreeIcon::Drive, "drive-harddisk"},
    {"home", {"home"}, false, TreeIcon::Folder, "folder"},
    {"folder", {"alpha"}, false, TreeIcon::Folder, "folder"},
    {"open folder", {"alpha"}, true, TreeIcon::OpenFolder, "folder-open"},
    {"open home", {"home"}, true, TreeIcon::OpenFolder, "folder-open"},
};

// What Qt's own icon provider and style give for that picture.
QIcon qtIcon(TreeIcon icon)
{
    const QFileIconProvider provider;
    switch (icon) {
    case TreeIcon::Desktop:
        return provider.icon(QAbstractFileIconProvider::Desktop);
    case TreeIcon::Computer:
        return provider.icon(QAbstractFileIconProvider::Computer);
    case TreeIcon::Drive:
        return provider.icon(QAbstractFileIconProvider::Drive);
    case TreeIcon::Folder:
        return provider.icon(QAbstractFileIconProvider::Folder);
    case TreeIcon::OpenFolder:
        return QIcon::fromTheme(QStringLiteral("folder-open"),
                                QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    }
    return {};
}

bool iconThemeInUse()
{
    const QString theme = QIcon::themeName();
    return !theme.isEmpty() && theme != QIcon::fallbackThemeName();
}

} // namespace

Q_DECLARE_METATYPE(TreeIcon)
Q_DECLARE_METATYPE(QIcon::Mode)
Q_DECLARE_METATYPE(QIcon::State)
#else
// The computer's node as the tree names it.
const QByteArray computerName = texts::computerNode().toUtf8();
#endif

// The folder model over a made-up desktop, home and volume, with Qt's model
// tester watching every change.
class TestFolderModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void topNodes();
    void order_data();
    void order();
    void everyChangeKeepsRowsInPlace();
    void refreshKeepsRowsThatStay();
    void nearestNode_data();
    void nearestNode();
#ifndef Q_OS_WIN
    // Link counts on a tmpfs and procfs.
    void expandArrow_data();
    void expandArrow();
    void expandArrowAfterAChange();
#endif
    void readInBackground_data();
    void readInBackground();
    void desktopReadInBackground_data();
    void desktopReadInBackground();
    void volumeNamesComeWhenSeen_data();
    void volumeNamesComeWhenSeen();
    void watcherNamesChanges();
#ifndef Q_OS_WIN
    // Under Wine no report comes when the watched folder goes.
    void watcherSeesFolderGoAndWatchesItAnew();
#endif
    void watcherGathersABurst();
#ifndef Q_OS_WIN
    // inotify taken away; Qt's and the icon theme's pictures of Linux
    // desktops.
    void watcherLooksAgainWithoutInotify_data();
    void watcherLooksAgainWithoutInotify();
    // Before anything that has Qt read its pictures itself.
    void iconsLoadNoPlugin_data();
    void iconsLoadNoPlugin();
    void iconsAsQtShowsThem_data();
    void iconsAsQtShowsThem();
    void themeIconsWhereAThemeIsInUse_data();
    void themeIconsWhereAThemeIsInUse();
#endif

private:
    QByteArray native(const QByteArray &relative) const { return QFile::encodeName(m_dir->path()) + '/' + relative; }
    bool mkdirs(const QByteArray &relative) const;
    // Hidden as the system hides a folder: on POSIX its dot name does.
    bool hide(const QByteArray &relative) const;
    bool rmdirs(const QByteArray &relative) const;
    // With Qt's model tester watching, unless a test needs nodes left
    // unread: the tester reads every node it can.
    void makeModel(bool tested = true);
    QModelIndex at(const QList<QByteArray> &names) const;
    QStringList shown(const QModelIndex &parent) const;
    QString inconsistency(const QModelIndex &parent) const;
#ifndef Q_OS_WIN
    QIcon iconOf(const QList<QByteArray> &path, bool open);
#endif

    std::unique_ptr<TestDir> m_dir;
    std::vector<FolderModel::Volume> m_volumes;
    std::unique_ptr<FolderModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestFolderModel::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    for (const char *d : {"desk", "home/docs", "vol/v1"})
        QVERIFY(mkdirs(d));
    m_volumes = {{QStringLiteral("Volume"), m_dir->file(QStringLiteral("vol"))}};
}

void TestFolderModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_dir.reset();
}

bool TestFolderModel::mkdirs(const QByteArray &relative) const
{
#ifdef Q_OS_WIN
    return QDir().mkpath(core::fromNative(native(relative)));
#else
    QByteArray path = QFile::encodeName(m_dir->path());
    for (const QByteArray &part : relative.split('/')) {
        path += '/' + part;
        if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
#endif
}

bool TestFolderModel::hide(const QByteArray &relative) const
{
#ifdef Q_OS_WIN
    const std::wstring path = QDir::toNativeSeparators(core::fromNative(native(relative))).toStdWString();
    return ::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
#else
    return QFileInfo(core::fromNative(native(relative))).fileName().startsWith(u'.');
#endif
}

bool TestFolderModel::rmdirs(const QByteArray &relative) const
{
    return QDir(core::fromNative(native(relative))).removeRecursively();
}

void TestFolderModel::makeModel(bool tested)
{
    m_model = std::make_unique<FolderModel>(FolderModel::Roots{.desktop = m_dir->file(QStringLiteral("desk")),
                                                               .desktopName = QStringLiteral("Desktop"),
                                                               .home = m_dir->file(QStringLiteral("home")),
                                                               .volumes = [this] { return m_volumes; }});
    if (!tested)
        return;
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// The node reached from the Desktop through these shown names.
QModelIndex TestFolderModel::at(const QList<QByteArray> &names) const
{
    QModelIndex node = m_model->rootIndex();
    for (const QByteArray &name : names) {
        m_model->load(node);
        QModelIndex found;
        for (int r = 0; r < m_model->rowCount(node); ++r) {
            if (m_model->index(r, 0, node).data().toString() == QString::fromUtf8(name))
                found = m_model->index(r, 0, node);
        }
        if (!found.isValid())
            return {};
        node = found;
    }
    return node;
}

QStringList TestFolderModel::shown(const QModelIndex &parent) const
{
    QStringList out;
    for (int r = 0; r < m_model->rowCount(parent); ++r)
        out << m_model->index(r, 0, parent).data().toString();
    return out;
}

// Empty when every node read so far stands at its row under its parent,
// gives its own folder, and folders keep the model's order.
QString TestFolderModel::inconsistency(const QModelIndex &parent) const
{
    QString before;
    QByteArray beforeNative;
    for (int r = 0; r < m_model->rowCount(parent); ++r) {
        const QModelIndex node = m_model->index(r, 0, parent);
        const QString name = node.data().toString();
        if (node.row() != r || m_model->parent(node) != parent)
            return QStringLiteral("%1 is not at row %2 of %3").arg(name).arg(r).arg(parent.data().toString());
        if (node.flags() & Qt::ItemIsEditable) {
            const QString own = node.data(Qt::EditRole).toString();
            if (m_model->folder(node) != m_model->folder(parent) + u'/' + own)
                return QStringLiteral("%1 gives the folder %2").arg(name, m_model->folder(node));
            const QByteArray ownNative = core::toNative(own);
            if (!beforeNative.isEmpty() && !m_model->nameLess(before, beforeNative, name, ownNative))
                return QStringLiteral("%1 stands after %2").arg(name, before);
            before = name;
            beforeNative = ownNative;
        }
        if (m_model->isLoaded(node)) {
            const QString below = inconsistency(node);
            if (!below.isEmpty())
                return below;
        }
    }
    return {};
}

void TestFolderModel::topNodes()
{
    QVERIFY(mkdirs("desk/alpha"));
    makeModel();
    const QModelIndex root = m_model->rootIndex();
    QCOMPARE(root.data().toString(), "Desktop");
    QCOMPARE(root.data(FolderModel::PathRole).toString(), QDir::toNativeSeparators(m_dir->file("desk")));
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home", "alpha"}));
    const QModelIndex computer = at({computerName});
    QVERIFY(m_model->isVirtual(computer));
    QCOMPARE(computer.data(FolderModel::PathRole).toString(), texts::computerNode());
    QCOMPARE(m_model->folder(computer), QString());
    QCOMPARE(shown(computer), QStringList({"Volume"}));
    QCOMPARE(at({computerName, "Volume"}).data(FolderModel::PathRole).toString(), QDir::toNativeSeparators(m_dir->file("vol")));
    QCOMPARE(at({"home"}).data(FolderModel::PathRole).toString(), QDir::toNativeSeparators(m_dir->file("home")));
    // Only folders keep no fixed name.
    for (const QModelIndex &fixed : {root, computer, at({"home"}), at({computerName, "Volume"})})
        QVERIFY(!(fixed.flags() & Qt::ItemIsEditable));
    QVERIFY(at({"alpha"}).flags() & Qt::ItemIsEditable);
    QVERIFY(!m_model->isVirtual(at({"alpha"})));
}

void TestFolderModel::order_data()
{
    QTest::addColumn<QList<QByteArray>>("names"); // as made, in this order
    QTest::addColumn<QList<QByteArray>>("sorted");
    QTest::newRow("numbers by value") << QList<QByteArray>{"file10", "file2", "file1", "file02"}
                                      << QList<QByteArray>{"file1", "file02", "file2", "file10"};
#ifndef Q_OS_WIN
    // Names equal but for case, the locale's order and bytes that are no
    // text; Windows orders as Explorer does (StrCmpLogicalW).
    QTest::newRow("letter case ignored, a fixed order for ties")
        << QList<QByteArray>{"beta", "Beta", "alpha", "Alpha"} << QList<QByteArray>{"Alpha", "alpha", "Beta", "beta"};
#endif
    QTest::newRow("cyrillic") << QList<QByteArray>{"яблоко", "ёж", "Арбуз", "еж"}
                              << QList<QByteArray>{"Арбуз", "еж", "ёж", "яблоко"};
#ifndef Q_OS_WIN
    QTest::newRow("Ё with Е") << QList<QByteArray>{"Ель", "Яблоко", "Ёж", "Еда"}
                              << QList<QByteArray>{"Еда", "Ёж", "Ель", "Яблоко"};
    QTest::newRow("Ä with A") << QList<QByteArray>{"zebra", "Axt", "Ähre", "Aal"}
                              << QList<QByteArray>{"Aal", "Ähre", "Axt", "zebra"};
    QTest::newRow("spaces and punctuation") << QList<QByteArray>{"a b", "a-b", "ab", "a_b"}
                                            << QList<QByteArray>{"a b", "a_b", "a-b", "ab"};
    QTest::newRow("names alike when shown keep their bytes' order")
        << QList<QByteArray>{"x\xff", "x\xfe", "x\xef\xbf\xbd"} << QList<QByteArray>{"x\xfe", "x\xff", "x\xef\xbf\xbd"};
    QTest::newRow("cp1251 among others") << QList<QByteArray>{"\xcf\xe0\xef\xea\xe0", "Papka", "papka 2"}
                                         << QList<QByteArray>{"Papka", "papka 2", "\xcf\xe0\xef\xea\xe0"};
#endif
}

// The first read sorts with precomputed keys, a single new folder finds its
// place by comparing: both give one order, and the file list gives it to
// files of the same names.
void TestFolderModel::order()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<QByteArray>, sorted);
    QVERIFY(mkdirs("desk/read"));
    QVERIFY(mkdirs("desk/added"));
    QVERIFY(mkdirs("files"));
    for (const QByteArray &n : names) {
        QVERIFY(mkdirs("desk/read/" + n));
        QVERIFY(m_dir->makeNative("files/" + n));
    }
    const platform::NameList files = platform::listFiles(m_dir->file(QStringLiteral("files")), {QStringLiteral("*")});
    QList<QByteArray> listed;
    for (std::size_t i = 0; i < files.size(); ++i)
        listed << files.native(i).toByteArray();
    QCOMPARE(listed, sorted);
    makeModel();
    const QModelIndex read = at({"read"});
    const QModelIndex added = at({"added"});
    m_model->load(added);
    for (const QByteArray &n : names) {
        QVERIFY(mkdirs("desk/added/" + n));
        m_model->refreshNames(added, {n});
    }
    for (const QModelIndex &parent : {read, added}) {
        QList<QByteArray> got;
        for (int r = 0; r < m_model->rowCount(parent); ++r)
            got << core::toNative(m_model->index(r, 0, parent).data(Qt::EditRole).toString());
        QCOMPARE(got, sorted);
    }
    QVERIFY2(inconsistency(m_model->rootIndex()).isEmpty(), qPrintable(inconsistency(m_model->rootIndex())));
}

void TestFolderModel::everyChangeKeepsRowsInPlace()
{
    for (const char *d : {"desk/alpha/inner/deep", "desk/beta", "desk/Pic2", "desk/pic10", "desk/.hidden"})
        QVERIFY(mkdirs(d));
    QVERIFY(hide("desk/.hidden"));
    QVERIFY(m_dir->makeFile("desk/file.txt"));
    // The tester reads the whole tree, expanding every node, and walks it
    // again after each change.
    makeModel();
    const QModelIndex root = m_model->rootIndex();
    const auto consistent = [this] {
        const QString wrong = inconsistency(m_model->rootIndex());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    };
    consistent();
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home", "alpha", "beta", "Pic2", "pic10"}));

    // Refresh: one folder gone, two new.
    QVERIFY(rmdirs("desk/beta") && mkdirs("desk/gamma") && mkdirs("desk/Alpha2"));
    m_model->refresh(root, false);
    consistent();
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home", "alpha", "Alpha2", "gamma", "Pic2", "pic10"}));

    // A recursive refresh reaches the folders read below.
    QVERIFY(rmdirs("desk/alpha/inner") && mkdirs("desk/alpha/inner2") && mkdirs("desk/alpha/a0"));
    m_model->refresh(root, false);
    QCOMPARE(shown(at({"alpha"})), QStringList({"inner"}));
    m_model->refresh(root, true);
    consistent();
    QCOMPARE(shown(at({"alpha"})), QStringList({"a0", "inner2"}));

    // Changes by name: made, gone, hidden, a file, nothing at all.
    QVERIFY(mkdirs("desk/delta") && rmdirs("desk/gamma") && mkdirs("desk/.dot") && hide("desk/.dot")
            && m_dir->makeFile("desk/f"));
    m_model->refreshNames(root, {"delta", "gamma", ".dot", "f", "nothing", "alpha"});
    consistent();
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home", "alpha", "Alpha2", "delta", "Pic2", "pic10"}));

    // A rename moves the node to its place; the folders below follow.
    const QModelIndex alpha = at({"alpha"});
    const QString renamed = platform::renameFolder(m_model->folder(alpha), QStringLiteral("zulu"));
    m_model->setRenamed(alpha, renamed);
    consistent();
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home", "Alpha2", "delta", "Pic2", "pic10", "zulu"}));
    QCOMPARE(at({"zulu", "inner2"}).data(FolderModel::PathRole).toString(),
             QDir::toNativeSeparators(m_dir->file("desk/zulu/inner2")));
    m_model->setRenamed(at({"zulu"}), platform::renameFolder(renamed, QStringLiteral("0")));
    consistent();
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home", "0", "Alpha2", "delta", "Pic2", "pic10"}));

    // The computer's volumes come and go.
    QVERIFY(mkdirs("vol2"));
    m_volumes.insert(m_volumes.begin(), {QStringLiteral("Second"), m_dir->file("vol2")});
    m_model->refresh(root, true);
    consistent();
    QCOMPARE(shown(at({computerName})), QStringList({"Second", "Volume"}));
    m_volumes.pop_back();
    m_model->refresh(at({computerName}), false);
    consistent();
    QCOMPARE(shown(at({computerName})), QStringList({"Second"}));

    // The Desktop's folder gone: its folders go, the fixed nodes stay.
    QVERIFY(rmdirs("desk"));
    m_model->refresh(root, true);
    consistent();
    QCOMPARE(shown(root), QStringList({texts::computerNode(), "home"}));
}

// Rows of folders that stay are the same rows after a refresh: a view keeps
// what it had for them (expansion, selection, an open editor).
void TestFolderModel::refreshKeepsRowsThatStay()
{
    for (const char *d : {"desk/b/inside", "desk/d", "desk/f"})
        QVERIFY(mkdirs(d));
    makeModel();
    const QPersistentModelIndex b(at({"b"})), d(at({"d"})), f(at({"f"})), inside(at({"b", "inside"}));
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    QVERIFY(mkdirs("desk/a") && mkdirs("desk/c") && mkdirs("desk/e") && rmdirs("desk/d"));
    m_model->refresh(m_model->rootIndex(), true);
    QCOMPARE(reset.size(), 0);
    QVERIFY(!d.isValid());
    QCOMPARE(b.data().toString(), "b");
    QCOMPARE(f.data().toString(), "f");
    QCOMPARE(inside.data().toString(), "inside");
    QCOMPARE(inside.parent(), QModelIndex(b));
    QCOMPARE(shown(m_model->rootIndex()), QStringList({texts::computerNode(), "home", "a", "b", "c", "e", "f"}));
}

void TestFolderModel::nearestNode_data()
{
    QTest::addColumn<QByteArray>("folder");  // below the temporary folder
    QTest::addColumn<QByteArray>("reached"); // empty: none
    QTest::newRow("the desktop") << QByteArray("desk") << QByteArray("desk");
    QTest::newRow("a folder in the tree") << QByteArray("desk/alpha/inner") << QByteArray("desk/alpha/inner");
    QTest::newRow("a hidden folder: its parent") << QByteArray("desk/alpha/.hid") << QByteArray("desk/alpha");
    QTest::newRow("gone below: the deepest on the way") << QByteArray("desk/alpha/none/x") << QByteArray("desk/alpha");
#ifndef Q_OS_WIN
    QTest::newRow("invalid bytes") << QByteArray("desk/\xcf\xe0\xef\xea\xe0/in") << QByteArray("desk/\xcf\xe0\xef\xea\xe0/in");
#endif
    QTest::newRow("case counts") << QByteArray("desk/ALPHA") << QByteArray(core::caseSensitiveFileNames() ? "desk" : "desk/alpha");
    QTest::newRow("in home") << QByteArray("home/docs") << QByteArray("home/docs");
    QTest::newRow("on a volume") << QByteArray("vol/v1") << QByteArray("vol/v1");
    QTest::newRow("under none") << QByteArray("elsewhere") << QByteArray();
}

void TestFolderModel::nearestNode()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, reached);
    for (const char *d : {"desk/alpha/inner", "desk/alpha/.hid", "elsewhere"})
        QVERIFY(mkdirs(d));
    QVERIFY(hide("desk/alpha/.hid"));
#ifndef Q_OS_WIN
    QVERIFY(mkdirs("desk/\xcf\xe0\xef\xea\xe0/in"));
#endif
    makeModel();
    const QModelIndex node = m_model->nearestNode(core::fromNative(native(folder)));
    QCOMPARE(node.isValid(), !reached.isEmpty());
    if (node.isValid())
        QCOMPARE(core::toNative(m_model->folder(node)), native(reached));
    QVERIFY2(inconsistency(m_model->rootIndex()).isEmpty(), qPrintable(inconsistency(m_model->rootIndex())));
}

void TestFolderModel::readInBackground_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("rows"); // once the read's thread is done
    QTest::newRow("nothing") << "" << QStringList{"one", "two"};
    QTest::newRow("read at once on the way to a typed path") << "load" << QStringList{"one", "two"};
    QTest::newRow("stopped: unread") << "stop" << QStringList{};
    QTest::newRow("the folder removed") << "remove" << QStringList{};
}

// A user's expansion reads the node's folder on a thread of Qt's pool; its
// rows come in once whole, and only into the node still there and unread.
void TestFolderModel::readInBackground()
{
    QFETCH(QString, meanwhile);
    QVERIFY(mkdirs("desk/alpha/one") && mkdirs("desk/alpha/two"));
    makeModel(false); // Qt's tester would read every node at once
    const QPersistentModelIndex alpha = at({"alpha"});
    QSignalSpy started(m_model.get(), &FolderModel::loadsStarted);
    QSignalSpy done(m_model.get(), &FolderModel::loadsFinished);
    m_model->loadInBackground(alpha);
    m_model->loadInBackground(alpha); // once is enough
    QCOMPARE(started.size(), 1);
    QVERIFY(m_model->isLoading());
    QVERIFY(!m_model->canFetchMore(alpha)); // the view's expand reads nothing at once
    QCOMPARE(m_model->rowCount(alpha), 0);
    if (meanwhile == u"load") {
        m_model->load(alpha);
    } else if (meanwhile == u"stop") {
        m_model->cancelLoads();
        QVERIFY(!m_model->isLoading());
        QCOMPARE(done.size(), 1);
    } else if (meanwhile == u"remove") {
        QVERIFY(rmdirs("desk/alpha"));
        m_model->refresh(m_model->rootIndex(), false);
        QVERIFY(!alpha.isValid());
    }
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!m_model->isLoading());
    QCOMPARE(done.size(), 1);
    QStringList rows;
    for (int r = 0; alpha.isValid() && r < m_model->rowCount(alpha); ++r)
        rows << m_model->index(r, 0, alpha).data().toString();
    QTEST(rows, "rows");
    if (meanwhile == u"stop") {
        // Read when it expands again.
        QVERIFY(m_model->canFetchMore(alpha));
        m_model->loadInBackground(alpha);
        QVERIFY(done.wait());
        QCOMPARE(m_model->rowCount(alpha), 2);
    }
    QVERIFY2(inconsistency(m_model->rootIndex()).isEmpty(), qPrintable(inconsistency(m_model->rootIndex())));
}

void TestFolderModel::desktopReadInBackground_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("rows"); // once the read's thread is done
    const QStringList own{texts::computerNode(), QStringLiteral("home")};
    QTest::newRow("nothing") << "" << own + QStringList{"alpha", "beta"};
    QTest::newRow("a typed path reads it on its way") << "way" << own + QStringList{"alpha", "beta"};
    QTest::newRow("stopped: its own rows alone") << "stop" << own;
    QTest::newRow("its folder gone: its own rows alone") << "gone" << own;
}

// The Desktop's own rows come at once; its folders once the read on Qt's
// pool is whole, after them, and only while it is still unread.
void TestFolderModel::desktopReadInBackground()
{
    QFETCH(QString, meanwhile);
    QVERIFY(mkdirs("desk/beta") && mkdirs("desk/alpha/inner"));
    makeModel(false);
    const QModelIndex root = m_model->rootIndex();
    if (meanwhile == u"gone")
        QVERIFY(rmdirs("desk"));
    QSignalSpy done(m_model.get(), &FolderModel::loadsFinished);
    m_model->loadInBackground(root);
    const QStringList own{texts::computerNode(), QStringLiteral("home")};
    QCOMPARE(shown(root), own);
    QVERIFY(m_model->hasChildren(root) && !m_model->isLoaded(root) && !m_model->canFetchMore(root));
    if (meanwhile == u"way") {
        const QModelIndex inner = m_model->nearestNode(m_dir->file(QStringLiteral("desk/alpha/inner")));
        QCOMPARE(inner.data().toString(), "inner");
        QCOMPARE(m_model->folder(inner), m_dir->file(QStringLiteral("desk/alpha/inner")));
    } else if (meanwhile == u"stop") {
        m_model->cancelLoads();
        QCOMPARE(done.size(), 1);
    }
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!m_model->isLoading());
    QCoreApplication::processEvents();
    QTEST(shown(root), "rows");
    QCOMPARE(m_model->isLoaded(root), meanwhile != u"stop");
    QVERIFY2(inconsistency(root).isEmpty(), qPrintable(inconsistency(root)));
    if (meanwhile == u"stop") {
        // Read when asked again.
        QVERIFY(m_model->canFetchMore(root));
        m_model->fetchMore(root);
        QCOMPARE(shown(root), (own + QStringList{"alpha", "beta"}));
    }
}

void TestFolderModel::volumeNamesComeWhenSeen_data()
{
    QTest::addColumn<QString>("meanwhile"); // while the second volume's look hangs
    QTest::newRow("nothing") << "";
    QTest::newRow("the drives change") << "drives";
}

// A volume shows at once under the name the volume list gives it, and
// under the system's name once its look answers, each volume on its own:
// one that hangs holds no other's name. Made again, the computer's rows
// keep the names seen; a look asked before the drives changed is dropped.
void TestFolderModel::volumeNamesComeWhenSeen()
{
    QFETCH(QString, meanwhile);
    // The looks that hang until let go, by volume and round.
    struct Looks
    {
        std::mutex lock;
        std::condition_variable open;
        QSet<QString> held;
        QHash<QString, int> asked;
    };
    const auto looks = std::make_shared<Looks>();
    const QString first = m_dir->file(QStringLiteral("vol"));
    const QString second = m_dir->file(QStringLiteral("home"));
    m_volumes = {{QStringLiteral("First"), first}, {QStringLiteral("Second"), second}};
    const auto key = [](const QString &path, int round) { return path + u'#' + QString::number(round); };
    const auto hold = [&](const QString &path, int round) {
        const std::lock_guard<std::mutex> locked(looks->lock);
        looks->held.insert(key(path, round));
    };
    const auto let = [looks] {
        {
            const std::lock_guard<std::mutex> locked(looks->lock);
            looks->held.clear();
        }
        looks->open.notify_all();
    };
    const auto letGo = qScopeGuard([&] {
        let();
        QThreadPool::globalInstance()->waitForDone();
    });
    hold(second, 1);
    m_model = std::make_unique<FolderModel>(FolderModel::Roots{
        .desktop = m_dir->file(QStringLiteral("desk")),
        .desktopName = QStringLiteral("Desktop"),
        .home = m_dir->file(QStringLiteral("home")),
        .volumes = [this] { return m_volumes; },
        .volumeName = [looks, key](const QString &path) {
            std::unique_lock<std::mutex> locked(looks->lock);
            const int round = ++looks->asked[path];
            looks->open.wait(locked, [&] { return !looks->held.contains(key(path, round)); });
            return QStringLiteral("%1 seen %2").arg(QFileInfo(path).fileName()).arg(round);
        }});
    const QModelIndex computer = at({computerName});
    QVERIFY(computer.isValid());
    m_model->load(computer);
    const auto names = [&] { return shown(computer).join(u','); };
    QTRY_COMPARE(names(), QStringLiteral("vol seen 1,Second"));
    if (meanwhile == u"drives") {
        m_volumes.push_back({QStringLiteral("Third"), m_dir->file(QStringLiteral("desk"))});
        m_model->refresh(computer, false);
        QTRY_COMPARE(names(), QStringLiteral("vol seen 2,home seen 2,desk seen 1"));
        let();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // The first round's late look is of drives that have changed since.
        QCOMPARE(names(), QStringLiteral("vol seen 2,home seen 2,desk seen 1"));
        return;
    }
    let();
    QTRY_COMPARE(names(), QStringLiteral("vol seen 1,home seen 1"));
    // Made again: as seen, until the next look answers.
    hold(first, 2);
    m_volumes = {{QStringLiteral("First"), first}};
    m_model->refresh(computer, false);
    QCOMPARE(names(), QStringLiteral("vol seen 1"));
    let();
    QTRY_COMPARE(names(), QStringLiteral("vol seen 2"));
}

#ifndef Q_OS_WIN
void TestFolderModel::expandArrow_data()
{
    QTest::addColumn<QByteArray>("make");   // in the folder, on a tmpfs; a trailing '/' makes a folder
    QTest::addColumn<QString>("folder");    // where the node stands: empty for that folder on the tmpfs
    QTest::addColumn<bool>("arrow");        // before it is read
    QTest::addColumn<bool>("arrowOnceRead");
    QTest::addColumn<int>("siblings");      // how many folders stand beside it, itself included
    QTest::newRow("empty") << QByteArray() << "" << false << false << 1;
    QTest::newRow("files only") << QByteArray("a.txt") << "" << false << false << 1;
    QTest::newRow("a subfolder") << QByteArray("sub/") << "" << true << true << 1;
    QTest::newRow("a hidden subfolder only") << QByteArray(".hid/") << "" << true << false << 1;
    // A link is not in the link count; it may lead to a folder.
    QTest::newRow("a link to a folder only") << QByteArray("lnk@folder") << "" << true << true << 1;
    QTest::newRow("a link to a file only") << QByteArray("lnk@file") << "" << true << false << 1;
    QTest::newRow("a hidden link only") << QByteArray(".lnk@folder") << "" << false << false << 1;
    // procfs is not known to count a folder's subfolders in its link count:
    // its 2 is not trusted.
    QTest::newRow("procfs, link count 2") << QByteArray() << "/proc/self/fdinfo" << true << false << 0;
    const int most = int(FolderModel::GuessedSiblings);
    QTest::newRow("empty, among as many siblings as are asked") << QByteArray() << "" << false << false << most;
    QTest::newRow("empty, among one more: not asked") << QByteArray() << "" << true << false << most + 1;
}

// Where the file system tells cheaply that a folder has no subfolders (a
// link count of 2 on one that counts them that way), no expand arrow shows
// before the folder is read; anywhere else the arrow stays.
void TestFolderModel::expandArrow()
{
    QFETCH(QByteArray, make);
    QFETCH(QString, folder);
    QFETCH(bool, arrow);
    QFETCH(bool, arrowOnceRead);
    QFETCH(int, siblings);
    const SmallDisk disk(1 << 20);
    if (!disk.isMounted())
        QSKIP(qPrintable("no tmpfs can be mounted here: " + disk.whyNot()));
    const QByteArray dir = QFile::encodeName(disk.path()) + "/f";
    QCOMPARE(::mkdir(dir.constData(), 0755), 0);
    if (make.endsWith('/')) {
        QCOMPARE(::mkdir((dir + '/' + make).constData(), 0755), 0);
    } else if (make.contains('@')) {
        // To a folder or a file beside the one at hand.
        QVERIFY(disk.makeFile(QStringLiteral("x.txt")));
        const QByteArray to = make.endsWith("@folder") ? QFile::encodeName(disk.path()) : "../x.txt";
        QCOMPARE(::symlink(to.constData(), (dir + '/' + make.left(make.indexOf('@'))).constData()), 0);
    } else if (!make.isEmpty()) {
        QVERIFY(disk.makeFile(QStringLiteral("f/") + QString::fromUtf8(make)));
    }
    for (int i = 1; i < siblings; ++i)
        QCOMPARE(::mkdir((QFile::encodeName(disk.path()) + "/s" + QByteArray::number(i)).constData(), 0755), 0);
    const QString parent = folder.isEmpty() ? disk.path() : folder.left(folder.lastIndexOf(u'/'));
    m_volumes = {{QStringLiteral("Volume"), parent}};
    makeModel(false);
    const QString name = folder.isEmpty() ? QStringLiteral("f") : folder.mid(folder.lastIndexOf(u'/') + 1);
    const QModelIndex node = at({computerName, "Volume", name.toUtf8()});
    QVERIFY(node.isValid());
    QCOMPARE(m_model->isLoaded(node), false);
    QCOMPARE(m_model->hasChildren(node), arrow);
    m_model->load(node);
    QCOMPARE(m_model->hasChildren(node), arrowOnceRead);
}

// A guess of no subfolders is made again once the folder or its parent is
// looked at again (the tree's watch, a refresh).
void TestFolderModel::expandArrowAfterAChange()
{
    const SmallDisk disk(1 << 20);
    if (!disk.isMounted())
        QSKIP(qPrintable("no tmpfs can be mounted here: " + disk.whyNot()));
    QVERIFY(disk.makeDir(QStringLiteral("f")) && disk.makeDir(QStringLiteral("g")));
    m_volumes = {{QStringLiteral("Volume"), disk.path()}};
    makeModel(false);
    const QModelIndex f = at({computerName, "Volume", "f"});
    const QModelIndex g = at({computerName, "Volume", "g"});
    QVERIFY(!m_model->hasChildren(f) && !m_model->hasChildren(g));
    QSignalSpy guessed(m_model.get(), &FolderModel::subfolderGuessesChanged);
    QVERIFY(disk.makeDir(QStringLiteral("f/sub")) && disk.makeDir(QStringLiteral("g/sub")));
    // The folder's own change, as the watch of a selected node reports it.
    m_model->refreshNames(f, {"sub"});
    QVERIFY(m_model->hasChildren(f));
    QVERIFY(!m_model->isLoaded(f));
    // The parent read again.
    m_model->refresh(at({computerName, "Volume"}), false);
    QVERIFY(m_model->hasChildren(g));
    QCOMPARE(guessed.size(), 2);
}

#endif

// Each changed entry is named by its bytes, in a folder whose own name is
// no valid text either (on Windows, where names are text, not ASCII).
void TestFolderModel::watcherNamesChanges()
{
#ifdef Q_OS_WIN
    const QByteArray folder("\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0");
    const QByteArray made("made\xc3\xa9");
#else
    const QByteArray folder("\xcf\xe0\xef\xea\xe0");
    const QByteArray made("made\xff");
#endif
    QVERIFY(mkdirs(folder + "/old"));
    FolderWatcher watcher;
    QSignalSpy changed(&watcher, &FolderWatcher::changed);
    // The watch begins once the folder has answered a look off this thread.
    QSignalSpy started(&watcher, &FolderWatcher::started);
    watcher.watch(core::fromNative(native(folder)));
    QVERIFY(started.wait());
    const QByteArray base = native(folder) + '/';
    QVERIFY(mkdirs(folder + '/' + made));
#ifdef Q_OS_WIN
    QVERIFY(QDir().rename(core::fromNative(base + "old"), core::fromNative(base + "new")));
#else
    QVERIFY(::rename((base + "old").constData(), (base + "new").constData()) == 0);
#endif
    QVERIFY(m_dir->makeNative(folder + "/file.txt"));
    QVERIFY(changed.wait());
#ifdef Q_OS_WIN
    // Qt's watcher there tells only that something changed.
    QCOMPARE(changed[0][1].toBool(), true);
#else
    QList<QByteArray> names = changed[0][0].value<QList<QByteArray>>();
    std::sort(names.begin(), names.end());
    QCOMPARE(names, QList<QByteArray>({"file.txt", made, "new", "old"}));
    QCOMPARE(changed[0][1].toBool(), false);
#endif

    // Another folder: the first one's changes are no longer reported.
    QVERIFY(mkdirs("other"));
    watcher.watch(m_dir->file("other"));
    QVERIFY(started.wait());
    QVERIFY(rmdirs(folder + "/new"));
    QVERIFY(mkdirs("other/here"));
    QVERIFY(changed.wait());
#ifdef Q_OS_WIN
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[1][1].toBool(), true);
#else
    QCOMPARE(changed[1][0].value<QList<QByteArray>>(), QList<QByteArray>({"here"}));
#endif
}

#ifndef Q_OS_WIN
void TestFolderModel::watcherSeesFolderGoAndWatchesItAnew()
{
    QVERIFY(mkdirs("w"));
    FolderWatcher watcher;
    QSignalSpy changed(&watcher, &FolderWatcher::changed);
    QSignalSpy started(&watcher, &FolderWatcher::started);
    const QString folder = m_dir->file("w");
    watcher.watch(folder);
    QVERIFY(started.wait());
    QVERIFY(rmdirs("w"));
    QVERIFY(changed.wait());
    QCOMPARE(changed.last()[1].toBool(), true);
    QVERIFY(mkdirs("w"));
    watcher.watch(folder);
    QVERIFY(started.wait());
    QVERIFY(mkdirs("w/again"));
    QTRY_VERIFY(!changed.isEmpty() && changed.last()[0].value<QList<QByteArray>>().contains("again"));
}
#endif

// A burst of changes comes as one report.
void TestFolderModel::watcherGathersABurst()
{
    QVERIFY(mkdirs("w"));
    FolderWatcher watcher;
    QSignalSpy changed(&watcher, &FolderWatcher::changed);
    QSignalSpy started(&watcher, &FolderWatcher::started);
    watcher.watch(m_dir->file("w"));
    QVERIFY(started.wait());
    for (int i = 0; i < 300; ++i)
        QVERIFY(m_dir->makeFile(QStringLiteral("w/f%1").arg(i)));
    QVERIFY(changed.wait());
#ifdef Q_OS_WIN
    QCOMPARE(changed[0][1].toBool(), true);
#else
    QCOMPARE(changed[0][0].value<QList<QByteArray>>().size(), 300);
#endif
}

#ifndef Q_OS_WIN
void TestFolderModel::watcherLooksAgainWithoutInotify_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("no descriptor left") << int(InotifyExhaustion::Kind::Descriptors);
    QTest::newRow("every inotify instance taken") << int(InotifyExhaustion::Kind::Instances);
    QTest::newRow("every inotify watch taken") << int(InotifyExhaustion::Kind::Watches);
}

// Without inotify the watcher looks at its folder again on a timer, and
// takes a watch as soon as one can be had again. In a child, which takes
// inotify away from itself for real.
void TestFolderModel::watcherLooksAgainWithoutInotify()
{
    QFETCH(int, kind);
    QVERIFY(mkdirs("w"));
    // Where files to watch are made, when it comes to that: fast to make
    // and to remove on a tmpfs, where one can be mounted.
    const SmallDisk scratch(1 << 20);
    const QByteArray scratchPath = QFile::encodeName(scratch.path());
    // Open to the user of its own that the child may become.
    for (const QByteArray &dir : {native({}), native("w"), scratchPath})
        QVERIFY(::chmod(dir.constData(), 0777) == 0);
    const QString folder = m_dir->file("w");
    const QByteArray base = native("w") + '/';
    const QString got = inChild([] { return true; }, [&]() -> QString {
        InotifyExhaustion exhaustion;
        if (const QString why = exhaustion.take(InotifyExhaustion::Kind(kind), scratchPath); !why.isEmpty())
            return QStringLiteral("no exhaustion: ") + why;
        FolderWatcher watcher;
        watcher.setPollInterval(40);
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        QSignalSpy started(&watcher, &FolderWatcher::started);
        watcher.watch(folder);
        if (!started.wait(2000))
            return QStringLiteral("the watch never began");
        if (changed.wait(200))
            return QStringLiteral("a change reported before any");
        if (::mkdir((base + "first").constData(), 0755) != 0)
            return QStringLiteral("mkdir");
        if (!changed.wait(2000))
            return QStringLiteral("the change was not seen");
        if (!changed.last()[1].toBool())
            return QStringLiteral("a look again reports the whole folder");
        changed.clear();
        if (changed.wait(300))
            return QStringLiteral("reported again with no change");

        // inotify back: the next look takes a watch, which names the changes.
        exhaustion.giveBack();
        // A change seen after that shows a look has been made since, and
        // each look asks for a watch first.
        if (::mkdir((base + "probe").constData(), 0755) != 0)
            return QStringLiteral("mkdir");
        if (!changed.wait(2000))
            return QStringLiteral("the probe was not seen with inotify back");
        changed.clear();
        if (::mkdir((base + "second").constData(), 0755) != 0)
            return QStringLiteral("mkdir");
        // The probe may still come in a burst of its own before it.
        const auto hasSecond = [&] {
            return !changed.isEmpty()
                && (changed.last()[1].toBool()
                    || changed.last()[0].value<QList<QByteArray>>().contains(QByteArrayLiteral("second")));
        };
        while (!hasSecond() && changed.wait(2000)) {
        }
        if (!hasSecond())
            return QStringLiteral("the change was not seen with inotify back");
        const auto names = changed.last()[0].value<QList<QByteArray>>();
        if (changed.last()[1].toBool() || names != QList<QByteArray>({"second"}))
            return QStringLiteral("no watch taken again");
        return {};
    });
    QCOMPARE(got, QString());
}

// The node's icon, that node made the open one first if asked.
QIcon TestFolderModel::iconOf(const QList<QByteArray> &path, bool open)
{
    const QModelIndex node = at(path);
    if (!node.isValid())
        return {};
    if (open)
        m_model->setOpenNode(node);
    return qvariant_cast<QIcon>(node.data(Qt::DecorationRole));
}

void TestFolderModel::iconsLoadNoPlugin_data()
{
    QTest::addColumn<QList<QByteArray>>("path");
    QTest::addColumn<bool>("open");
    for (const IconNode &n : iconNodes)
        QTest::newRow(n.row) << n.path << n.open;
}

// Where no icon theme is in use the tree shows Qt's own pictures, which Qt
// itself reads through every image-format plugin: the model has them without.
void TestFolderModel::iconsLoadNoPlugin()
{
    QFETCH(QList<QByteArray>, path);
    QFETCH(bool, open);
    if (!QFile::exists(QStringLiteral("/proc/self/maps")))
        QSKIP("needs /proc/self/maps");
    if (iconThemeInUse())
        QSKIP("an icon theme is in use here: the tree shows its icons, read through Qt's plugins");
    QVERIFY(mkdirs("desk/alpha"));
    makeModel();
    const QIcon icon = iconOf(path, open);
    QVERIFY(!icon.isNull());
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QIcon::State state : {QIcon::Off, QIcon::On})
            QVERIFY(!icon.pixmap(QSize(16, 16), ratio, QIcon::Normal, state).isNull());
    }
    for (const char *part : {"/imageformats/", "/iconengines/"}) {
        const QStringList found = mappedPlugins(part);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
}

void TestFolderModel::iconsAsQtShowsThem_data()
{
    QTest::addColumn<QList<QByteArray>>("path");
    QTest::addColumn<bool>("open");
    QTest::addColumn<TreeIcon>("picture");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QIcon::State>("state");
    QTest::addColumn<qreal>("ratio");
    for (const IconNode &n : iconNodes) {
        // A row as it stands and selected, collapsed and expanded; at 3x Qt
        // scales its largest picture down.
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
            for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
                    QTest::addRow("%s, %s, %s, ratio %g", n.row, mode == QIcon::Normal ? "normal" : "selected",
                                  state == QIcon::On ? "expanded" : "collapsed", ratio)
                        << n.path << n.open << n.icon << mode << state << ratio;
                }
            }
        }
    }
}

// The pictures are Qt's, pixel for pixel, at each size and state a view asks.
void TestFolderModel::iconsAsQtShowsThem()
{
    QFETCH(QList<QByteArray>, path);
    QFETCH(bool, open);
    QFETCH(TreeIcon, picture);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QIcon::State, state);
    QFETCH(qreal, ratio);
    QVERIFY(mkdirs("desk/alpha"));
    makeModel();
    const QPixmap got = iconOf(path, open).pixmap(QSize(16, 16), ratio, mode, state);
    const QPixmap expected = qtIcon(picture).pixmap(QSize(16, 16), ratio, mode, state);
    QVERIFY(!expected.isNull());
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got.devicePixelRatio(), expected.devicePixelRatio());
    const QImage expectedImage = expected.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage gotImage = got.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Qt's pictures name the sRGB colour space of their files, which painting
    // does not use: the pixels are what is shown.
    gotImage.setColorSpace(expectedImage.colorSpace());
    QCOMPARE(gotImage, expectedImage);
}

void TestFolderModel::themeIconsWhereAThemeIsInUse_data()
{
    QTest::addColumn<QList<QByteArray>>("path");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("name");
    for (const IconNode &n : iconNodes)
        QTest::newRow(n.row) << n.path << n.open << QString::fromLatin1(n.themeName);
}

// With a desktop's icon theme, the nodes show that theme's icons.
void TestFolderModel::themeIconsWhereAThemeIsInUse()
{
    QFETCH(QList<QByteArray>, path);
    QFETCH(bool, open);
    QFETCH(QString, name);
    // A theme of one colour per icon.
    const QList<std::pair<QString, QColor>> pictures = {
        {QStringLiteral("places/user-desktop"), Qt::red},   {QStringLiteral("devices/computer"), Qt::green},
        {QStringLiteral("devices/drive-harddisk"), Qt::blue}, {QStringLiteral("places/folder"), Qt::cyan},
        {QStringLiteral("places/folder-open"), Qt::magenta},
    };
    QVERIFY(m_dir->makeFile(QStringLiteral("icons/tabulotest/index.theme"),
                            "[Icon Theme]\nName=Tabulo test\nDirectories=16x16/places,16x16/devices\n\n"
                            "[16x16/places]\nSize=16\nType=Fixed\n\n[16x16/devices]\nSize=16\nType=Fixed\n"));
    QColor colour;
    for (const auto &[file, c] : pictures) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(c);
        QVERIFY(m_dir->makeDir(QStringLiteral("icons/tabulotest/16x16/") + file.section(u'/', 0, 0)));
        QVERIFY(image.save(m_dir->file(QStringLiteral("icons/tabulotest/16x16/") + file + QStringLiteral(".png")), "PNG"));
        if (file.section(u'/', 1) == name)
            colour = c;
    }
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(theme);
    });
    QIcon::setThemeSearchPaths({m_dir->file(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("tabulotest"));

    QVERIFY(mkdirs("desk/alpha"));
    makeModel();
    const QIcon icon = iconOf(path, open);
    QCOMPARE(icon.name(), name);
    QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), colour);
}

#endif

QTEST_MAIN(TestFolderModel)
#include "tst_foldermodel.moc"
