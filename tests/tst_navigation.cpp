#include "app/main.h"
#include "platform/filelist.h"
#include "platform/foldertree.h"

#include "mainwindowtest.h"
#include "widgets.h"
#include "testdir.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tabulo;
using platform::FileListBox;
using platform::FolderTree;

// The main window over a made-up home: its Desktop holds a few files and
// folders, and the tests drive the real widgets with mouse and key events.
class TestNavigation : public MainWindowTest
{
    Q_OBJECT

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
    void typedFileAgainDoesNothing();
    void maskFieldApplies();
    void hiddenFileMaskStays();
    void vanishedFolderLeavesList();
    void deniedFolderLeavesList();
    void foldersDifferingInCase();
    void rename_data();
    void rename();
    void changeInSelectedFolderRebuildsBranch();

private:
    FolderTree *tree() { return child<FolderTree>("trvPath"); }
    FileListBox *list() { return child<FileListBox>("flbFiles"); }
    QString pathField() { return child<QLineEdit>("txtPath")->text(); }
    QString desktop() const { return m_dir->file(QStringLiteral("home/Desktop")); }
    QString onDesktop(const QString &name) const { return desktop() + u'/' + name; }
    QStringList names();
    // The node reached from the Desktop through the given names.
    QModelIndex node(const QStringList &names);
    void clickNode(const QModelIndex &index);
    void clickExpandButton(const QModelIndex &index);
    void apply(const char *button, const QString &path);

    std::unique_ptr<TestDir> m_dir;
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
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(openWindow());
}

void TestNavigation::cleanup()
{
    closeWindow();
    m_dir.reset();
}

QStringList TestNavigation::names()
{
    QStringList out;
    const fs::NameList &names = list()->names();
    for (std::size_t i = 0; i < names.size(); ++i)
        out << names.shown(i);
    return out;
}

QModelIndex TestNavigation::node(const QStringList &path)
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
            qFatal("no node %s", qPrintable(name));
        at = found;
    }
    return at;
}

void TestNavigation::clickNode(const QModelIndex &index)
{
    tree()->scrollTo(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(index).center());
}

void TestNavigation::clickExpandButton(const QModelIndex &index)
{
    const QRect r = tree()->visualRect(index);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() - tree()->indentation() / 2, r.center().y()));
}

void TestNavigation::apply(const char *button, const QString &path)
{
    child<QLineEdit>("txtPath")->setText(path);
    QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
}

void TestNavigation::startShowsDesktop()
{
    QCOMPARE(pathField(), desktop());
    QCOMPARE(list()->directory(), desktop());
    QCOMPARE(QDir::currentPath(), desktop());
    QCOMPARE(names(), QStringList({"film.avi", "note.txt"}));
    const QModelIndex root = tree()->model()->index(0, 0);
    QVERIFY(tree()->isExpanded(root));
    QCOMPARE(tree()->path(), desktop());
    // The computer, home, then the Desktop's folders in a file manager's
    // order: no hidden ones, case ignored, numbers in natural order.
    QStringList shown;
    for (int r = 0; r < tree()->model()->rowCount(root); ++r)
        shown << tree()->model()->index(r, 0, root).data().toString();
    QCOMPARE(shown, QStringList({"Компьютер", "home", "alpha", "beta", "Pic2", "pic10"}));
    QCOMPARE(node({"Компьютер"}).data(FolderTree::PathRole).toString(), "Компьютер");
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::clickMovesListAndPath()
{
    clickNode(node({"alpha"}));
    QCOMPARE(tree()->path(), onDesktop("alpha"));
    QCOMPARE(pathField(), onDesktop("alpha"));
    QCOMPARE(names(), QStringList({"a.txt", "b.TXT", "c.avi"}));
    QCOMPARE(QDir::currentPath(), onDesktop("alpha"));

    // A virtual folder: the list reads its folder again and stays, silently.
    clickNode(node({"Компьютер"}));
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
                                    << "Error setting path: \"%1/nothere\"";
    QTest::newRow("missing file") << "cmdAppM" << "%1/alpha/gone.txt" << "" << desk << "" << "*.*"
                                  << "Error setting path: \"%1/alpha/gone.txt\"";
    QTest::newRow("pattern in a missing folder") << "cmdOp" << "%1/nothere/*.txt" << "" << desk << "" << "*.*"
                                                 << "Error setting path: \"%1/nothere/*.txt\"";
    QTest::newRow("empty") << "cmdOp" << "" << "" << desk << "" << "*.*" << "Error setting path: \"\"";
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
    QCOMPARE(QDir::currentPath(), where);
    QTEST(names(), "items");
    QCOMPARE(list()->selectedFilePath(), selected.isEmpty() ? QString() : where + u'/' + selected);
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

void TestNavigation::typedFileAgainDoesNothing()
{
    apply("cmdOp", onDesktop("alpha/b.TXT"));
    const quint64 reads = list()->readCount();
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QCOMPARE(list()->readCount(), reads);
    QCOMPARE(list()->selectedFilePath(), onDesktop("alpha/b.TXT"));
    // Letter case counts on this file system: another name, no such file,
    // so the check refuses it.
    apply("cmdOp", onDesktop("alpha/B.txt"));
    QCOMPARE(m_box.shown.size(), 1);
    QCOMPARE(list()->selectedFilePath(), onDesktop("alpha/b.TXT"));
}

void TestNavigation::maskFieldApplies()
{
    clickNode(node({"alpha"}));
    auto *mask = child<QLineEdit>("txtMask");
    mask->setText(QStringLiteral(" *.avi ; *.TXT "));
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QCOMPARE(names(), QStringList({"a.txt", "b.TXT", "c.avi"}));
    QCOMPARE(list()->mask(), "*.avi;*.TXT");
    QCOMPARE(mask->text(), "*.avi;*.TXT");
    mask->setText(QStringLiteral("*.avi"));
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QCOMPARE(names(), QStringList({"c.avi"}));
    QCOMPARE(pathField(), onDesktop("alpha"));
    // The mask stays for the next folder; an empty field means every file.
    clickNode(node({"beta"}));
    QCOMPARE(names(), QStringList());
    mask->clear();
    QTest::mouseClick(child<QToolButton>("cmdAppM"), Qt::LeftButton);
    QCOMPARE(mask->text(), "*.*");
    QCOMPARE(names(), QStringList({"z.txt"}));
    QVERIFY(m_box.shown.isEmpty());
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
    // Press and release each try the folder and read the old one again.
    QCOMPARE(list()->readCount(), before + 2);
    QCOMPARE(names(), QStringList({"film.avi", "note.txt"}));
    QCOMPARE(pathField(), desktop());
    QVERIFY(m_box.shown.isEmpty());
}

void TestNavigation::deniedFolderLeavesList()
{
    // Root enters any folder, so the attempt runs in a child that has given
    // up root. Everything on the way stays open to others but the last folder.
    for (const QString &dir : {m_dir->path(), m_dir->file("home"), desktop(), onDesktop("alpha")})
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(onDesktop("beta")).constData(), 0700) == 0);
    clickNode(node({"alpha"}));

    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(10);
        if (::access(QFile::encodeName(onDesktop("beta")).constData(), X_OK) == 0)
            ::_exit(11); // still allowed: the test would prove nothing
        FileListBox &files = *list();
        const quint64 before = files.readCount();
        files.pointAt(onDesktop("beta"));
        const bool stayed = files.directory() == onDesktop("alpha") && files.readCount() == before + 1
            && files.names().size() == 3 && QDir::currentPath() == onDesktop("alpha");
        ::_exit(stayed ? 0 : 12);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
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

void TestNavigation::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("renamed") << "zeta" << "" << "zeta";
    QTest::newRow("taken by a folder") << "alpha" << "Rename to alpha failed." << "beta";
    QTest::newRow("taken by a file") << "note.txt" << "Rename to note.txt failed." << "beta";
    QTest::newRow("with a separator") << "a/b" << "Rename to a/b failed." << "beta";
    QTest::newRow("unchanged") << "beta" << "" << "beta";
}

void TestNavigation::rename()
{
    QFETCH(QString, newName);
    QFETCH(QString, error);
    QFETCH(QString, shownAfter);
    // What the in-place editor does when it closes.
    tree()->model()->setData(node({"beta"}), newName, Qt::EditRole);
    if (error.isEmpty()) {
        QVERIFY(m_box.shown.isEmpty());
    } else {
        QCOMPARE(m_box.shown.size(), 1);
        QCOMPARE(m_box.shown[0].text, error);
    }
    const QModelIndex after = node({shownAfter});
    QCOMPARE(after.data(FolderTree::PathRole).toString(), onDesktop(shownAfter));
    QVERIFY(QFileInfo::exists(onDesktop(shownAfter) + "/z.txt"));
    // Siblings stay in order: zeta moves to the end.
    QCOMPARE(after.row() == tree()->model()->rowCount(after.parent()) - 1, shownAfter == u"zeta");

    // The Desktop, the computer and home keep their names.
    for (const QModelIndex &fixed : {tree()->model()->index(0, 0), node({"Компьютер"}), node({"home"})})
        QVERIFY(!(fixed.flags() & Qt::ItemIsEditable));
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
    QVERIFY(expanding.size() >= 1);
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

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
