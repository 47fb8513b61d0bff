// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"
#include "app/resultspane.h"
#include "navigation/filelist.h"
#include "texts/texts.h"

#include "mainwindowtest.h"
#include "panetext.h"
#include "testdir.h"
#ifndef Q_OS_WIN
#include "inchild.h"
#include "smalldisk.h"
#endif

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tabulo;
using Box = MessageBox;

// Drives the save button from a real main window: a test puts text in the pane, queues the answers
// for the file dialog and the message box, clicks, then compares the boxes shown and the bytes on
// disk. A second group calls the platform layer directly and checks where the save dialog starts,
// what it offers and what it leaves behind. init() and cleanup() give every data row its own
// folder and window, while the home folder is shared by the whole run, so a test that changes it
// has to put it back. The home and the mount namespace are set in initTestCase(), before the first
// window exists. The last tests make the write itself fail and expect the old file whole with
// nothing beside it.
class TestSave : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
#ifndef Q_OS_WIN
    // Qt's own dialog; Windows has the system's (tst_windows).
    void dialogSettings_data();
    void dialogSettings();
    void dialogShowsSettings_data();
    void dialogShowsSettings();
    void dialogReadsNoOtherFolder();
    void dialogKeepsNothing();
#endif
    void savesListing();
    void savesPaneByteForByte_data();
    void savesPaneByteForByte();
    void savesTypedText();
    void cancelWritesNothing();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void nameWithoutTxtPlaysNoPart();
    void nameRememberedAcrossRuns();
    void cannotCreate_data();
    void cannotCreate();
    void nameThatBreaksDisplay();
#ifndef Q_OS_WIN
    // Links, owners, a file-size limit and a tmpfs.
    void savesThroughLinks_data();
    void savesThroughLinks();
    void failingWriteShowsStreamError_data();
    void failingWriteShowsStreamError();
#endif

private:
    // Answers the next file dialog with a name. The reply has to be queued before the click,
    // because the dialog asks for it while the click is being handled.
    void save(const QString &reply)
    {
        m_dialog.replies.append(reply);
        click("cmdSave");
    }
    // The dialog cancelled. Made in place: GCC 12 at -O3 (the Windows
    // build) takes an empty std::optional<QString> passed on for unset.
    void cancelSave()
    {
        m_dialog.replies.emplaceBack();
        click("cmdSave");
    }
    // Names in the test folder, sorted by QDir's default order, so they can be compared with a
    // literal list. Hidden entries count too, so a temporary file left by a save makes the
    // comparison fail.
    QStringList entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Checks that box number at was the overwrite question. The size check stands first because a
    // failed QVERIFY returns from here before the indexing below.
    void verifyQuestion(int at)
    {
        QVERIFY(m_box.shown.size() > at);
        QCOMPARE(m_box.shown[at].text, texts::replaceExistingFile());
        QCOMPARE(m_box.shown[at].caption, texts::savingFileTitle());
        QCOMPARE(m_box.shown[at].icon, Box::Icon::Question);
        QCOMPARE(m_box.shown[at].buttons, Box::Buttons::YesNo);
    }

    // Held by pointer so that cleanup() can delete it at a chosen moment, after the window is
    // closed.
    std::unique_ptr<TestDir> m_dir;
    QTemporaryDir m_home; // the user's home for the whole test, kept empty
};

#ifndef Q_OS_WIN
// Every file below a folder, hidden ones included.
static QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, so two listings of the same folder are comparable only once
    // sorted.
    files.sort();
    return files;
}

// A path of exactly length characters that ends in /name, through folders
// of at most 200 characters each, made on disk below base.
static QString longPath(const QString &base, int length, const QString &name)
{
    QString folder = base;
    for (;;) {
        // What remains after the folders so far, two slashes and the name. With a base of 20
        // characters, a name of 16 and length 260, left is 222, so a folder of 200 is added; then
        // left is 21, the last folder, and 243 + 1 + 16 gives 260. The base must be short enough
        // to leave left positive.
        const qsizetype left = length - folder.size() - 1 - name.size() - 1; // the next folder's own
        folder += u'/' + QString(qMin<qsizetype>(left, 200), u'd');
        if (left <= 200)
            break;
    }
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

// A folder of count entries, files and one folder among them.
static bool makeEntries(const QString &folder, int count)
{
    // The folder sub is the first entry and the loop adds f1 to f(count - 1), so a count of 3
    // gives sub, f1 and f2. The folder must be new: entries already there would come on top of
    // count.
    if (!QDir().mkpath(folder + "/sub"))
        return false;
    const QByteArray base = QFile::encodeName(folder) + "/f";
    for (int i = 1; i < count; ++i) {
        const int fd = ::open((base + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}
#endif

void TestSave::initTestCase()
{
    // Sends Qt's standard settings and data locations to test folders, away from those of the user
    // running the tests.
    QStandardPaths::setTestModeEnabled(true);
    // Before the first dialog: Qt looks up its settings' folder once.
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    // Both variables are needed: an XDG_CONFIG_HOME inherited from the user's session would win
    // over the .config folder below HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + "/.config"));
#ifndef Q_OS_WIN
    // A mount namespace is a thread's own: the save's worker threads, made
    // with the first window, must start in the one the small disks go to.
    useOwnMounts();
#endif
}

void TestSave::init()
{
    // Runs before every data row, so no row sees files, boxes or remembered names of the one
    // before.
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(openWindow());
}

void TestSave::cleanup()
{
    // The window goes first, while the folder it may be showing still exists.
    closeWindow();
    m_dir.reset();
}

#ifndef Q_OS_WIN
void TestSave::dialogSettings_data()
{
    QTest::addColumn<QString>("previous"); // relative to the test folder; "" for the first run
    QTest::addColumn<bool>("documents");   // whether the home holds a documents folder
    QTest::addColumn<QString>("home");     // "" for the test's home, else HOME in the test folder
    QTest::addColumn<QString>("start");    // "documents", "home", "/" or a folder of the test folder
    // The rows follow one chain: the folder of the previous name, documents, home, then the
    // nearest folder above home. The previous folder and the home are passed over when they are
    // missing or hold more entries than the limit, documents when it is missing.
    QTest::newRow("first run: documents") << "" << true << "" << "documents";
    QTest::newRow("first run without documents: home") << "" << false << "" << "home";
    QTest::newRow("later run: the previous name's folder") << "in/old.txt" << true << "" << "in";
    QTest::newRow("later run, that folder gone: documents") << "gone/old.txt" << true << "" << "documents";
    QTest::newRow("later run, the name without a folder: home") << "old.txt" << false << "" << "home";
    QTest::newRow("later run, a folder at the limit: there") << "at limit/old.txt" << true << "" << "at limit";
    QTest::newRow("later run, a folder over the limit: documents")
        << "over limit/old.txt" << true << "" << "documents";
    QTest::newRow("later run, a folder over the limit, no documents: home")
        << "over limit/old.txt" << false << "" << "home";
    // Qt's dialog given a missing folder shows another and offers the
    // missing one's name as the file name; given a huge one, it freezes.
    QTest::newRow("home missing: the folder it would be in") << "" << false << "gone" << ".";
    QTest::newRow("home missing, its folder too: the nearest folder above")
        << "" << false << "no/such/home" << ".";
    QTest::newRow("home missing, a later run in a folder gone") << "gone/old.txt" << false << "home" << ".";
    QTest::newRow("home at the limit, no documents: home") << "" << false << "at limit" << "at limit";
    QTest::newRow("home over the limit, no documents: the folder above")
        << "" << false << "over limit" << ".";
    QTest::newRow("HOME=/nonexistent: the root") << "" << false << "/nonexistent" << "/";
}

void TestSave::dialogSettings()
{
    QFETCH(QString, previous);
    QFETCH(bool, documents);
    QFETCH(QString, home);
    QFETCH(QString, start);
    QVERIFY(m_dir->makeDir(QStringLiteral("in")));
    const QString docs = m_home.filePath(QStringLiteral("Documents"));
    // Sets the documents folder up either way, whatever an earlier row left. removeRecursively()
    // also returns true for a folder that does not exist.
    QVERIFY(documents ? QDir().mkpath(docs) : QDir(docs).removeRecursively());
    // A failed check returns from the test at once, so HOME is put back by a guard; later rows and
    // tests rely on it.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", QFile::encodeName(m_home.path())); });
    if (!home.isEmpty())
        qputenv("HOME", QFile::encodeName(home.startsWith(u'/') ? home : m_dir->file(home)));
    // The file list's folder, which the dialog must not start in.
    QVERIFY(QDir::setCurrent(m_dir->file(QStringLiteral("in"))));
    // A name without a slash is passed on as it is. Putting it in the test folder would give it a
    // folder and lose the case of a name without one.
    const QString initial = previous.contains(u'/') ? m_dir->file(previous) : previous;
    // Exactly the limit must still be accepted and one entry more refused, so the two folders
    // differ by a single entry. They are made only for the rows that use them.
    if (previous.startsWith(QLatin1String("at limit")) || home == QLatin1String("at limit"))
        QVERIFY(makeEntries(m_dir->file(QStringLiteral("at limit")), platform::saveDialogFolderLimit));
    if (previous.startsWith(QLatin1String("over limit")) || home == QLatin1String("over limit"))
        QVERIFY(makeEntries(m_dir->file(QStringLiteral("over limit")), platform::saveDialogFolderLimit + 1));

    const platform::SaveDialogSettings settings = platform::saveDialogSettings(initial);
    const QString expected = start == QLatin1String("documents") ? docs
        : start == QLatin1String("home")                         ? m_home.path()
        : start == QLatin1String("/")                            ? QStringLiteral("/")
        : start == QLatin1String(".")                            ? m_dir->path()
                                                                 : m_dir->file(start);
    QCOMPARE(settings.startFolder, expected);
    // The name is kept as the user gave it, even when its folder was passed over for the start
    // folder.
    QCOMPARE(settings.initialName, initial);
    // The dialog shows that folder, and its name field holds only what the
    // user gave before.
    const auto dialog = platform::makeSaveDialog(nullptr, settings);
    // The name field is looked up by Qt's own object name, which a native dialog does not have.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(dialog->directory().path(), expected);
    const QString field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
    // The bare file name is expected only if the dialog stands in its folder: in/old.txt started
    // in "in" shows old.txt. gone/old.txt started in documents shows its whole path, and old.txt
    // without a folder shows as given, since its path is "." and not the start folder.
    QCOMPARE(field, initial.isEmpty() ? QString() : QFileInfo(initial).path() == expected ? QFileInfo(initial).fileName() : initial);
    // dialogShowsSettings() expects a first run to start in the home itself, which holds only
    // while there is no documents folder.
    QVERIFY(QDir(docs).removeRecursively());
}

void TestSave::dialogShowsSettings_data()
{
    QTest::addColumn<int>("length"); // of the previous name; 0 for none
    QTest::newRow("first run") << 0;
    QTest::newRow("short previous name") << 40;
    QTest::newRow("name of 260 characters") << 260;
    QTest::newRow("name of 261 characters") << 261;
    QTest::newRow("name of 300 characters, offered whole") << 300;
    QTest::newRow("name in a folder over the limit, offered whole") << -40;
}

void TestSave::dialogShowsSettings()
{
    QFETCH(int, length); // below 0: a name of -length in a folder over the limit
    const QString name = QStringLiteral("results_list.txt");
    const QString previous = length == 0 ? QString() : longPath(m_dir->path(), qAbs(length), name);
    // longPath() cannot shorten a base that is too long already, so the length is checked. The
    // name has 16 characters, so the row of 40 has room for a folder name only if the test
    // folder's path has at most 21.
    QCOMPARE(previous.size(), qAbs(length));
    if (length < 0)
        QVERIFY(makeEntries(QFileInfo(previous).path(), platform::saveDialogFolderLimit + 1));
    const auto dialog = platform::makeSaveDialog(nullptr, platform::saveDialogSettings(previous));
    dialog->setOption(QFileDialog::DontUseNativeDialog); // the same widgets on every desktop
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->nameFilters(), QStringList{"*.txt"});
    // The dialog adds no suffix and does not ask about overwriting. The save does both afterwards,
    // as overwriteQuestion() checks; a question from the dialog would be a second one, and about
    // the name before .txt is added.
    QCOMPARE(dialog->defaultSuffix(), QString());
    QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
    QVERIFY(dialog->isSizeGripEnabled());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    if (previous.isEmpty()) {
        QCOMPARE(dialog->directory().path(), m_home.path());
    } else if (length < 0) {
        // Shown elsewhere, the whole name in the name field.
        QCOMPARE(dialog->directory().path(), m_home.path());
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), previous);
        // An absolute name in the field wins over the folder shown, so confirming still gives the
        // previous name.
        QCOMPARE(dialog->selectedFiles(), QStringList{previous});
    } else {
        // Confirming what is offered gives the previous name, every character of it.
        QCOMPARE(dialog->directory().path(), QFileInfo(previous).path());
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), name);
        QCOMPARE(dialog->selectedFiles(), QStringList{previous});
    }
}

void TestSave::dialogReadsNoOtherFolder()
{
    // A listed folder, current as after every read of the file list.
    QVERIFY(m_dir->makeFile(QStringLiteral("listed/a.txt")));
    QVERIFY(m_dir->makeFile(QStringLiteral("saved/old.txt")));
    QVERIFY(QDir::setCurrent(m_dir->file(QStringLiteral("listed"))));
    // Once without a previous name and once with one in another folder; neither run has a reason
    // to read the current folder.
    for (const QString &previous : {QString(), m_dir->file(QStringLiteral("saved/old.txt"))}) {
        const platform::SaveDialogSettings settings = platform::saveDialogSettings(previous);
        const auto dialog = platform::makeSaveDialog(nullptr, settings);
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        QStringList loaded;
        // The model reads folders in a thread of its own and reports them through the event loop,
        // so the connection is made before the dialog is shown and waited for.
        connect(model, &QFileSystemModel::directoryLoaded, this, [&](const QString &path) { loaded << path; });
        dialog->show();
        // Waiting for the start folder gives the next check its meaning: before anything is
        // loaded, the listed folder would be absent anyway.
        QTRY_VERIFY(loaded.contains(settings.startFolder));
        QVERIFY2(!loaded.contains(m_dir->file(QStringLiteral("listed"))), qPrintable(loaded.join(u',')));
    }
}

void TestSave::dialogKeepsNothing()
{
    // Compared with the state at this point and not with an empty folder, since earlier tests
    // share this home.
    const QStringList homeBefore = filesBelow(m_home.path());
    QVERIFY(m_dir->makeDir(QStringLiteral("here")));
    // The standard dialog, confirmed with a typed name, then a second run.
    for (int run = 0; run < 2; ++run) {
        // run() blocks until the dialog closes, so the typing is queued first and happens inside
        // the dialog's own event loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(m_dir->file(QStringLiteral("here")));
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setText(QStringLiteral("typed.txt"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const std::optional<QString> chosen = platform::SaveDialog::standard().run(nullptr, platform::saveDialogSettings(QString()));
        QCOMPARE(chosen, std::optional<QString>(m_dir->file(QStringLiteral("here/typed.txt"))));
    }
    // Qt's file dialog normally stores its history and layout in the user's settings when it is
    // destroyed; after two runs the home must list the same files as before.
    QCOMPARE(filesBelow(m_home.path()), homeBefore);
    // Where Qt keeps its file dialog's settings, which it may have looked up
    // before this test chose the home.
    const QSettings qtSettings(QSettings::UserScope, QStringLiteral("QtProject"));
    QVERIFY2(!QFileInfo::exists(qtSettings.fileName()), qPrintable(qtSettings.fileName()));

    // The rest of the process keeps its settings: a platform theme's, say.
    QSettings other(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tabulo-test-other"));
    other.setValue(QStringLiteral("kept"), 1);
    // QSettings writes on its own only later, from the event loop. Without sync() the file would
    // not be there yet for the checks below.
    other.sync();
    QCOMPARE(other.status(), QSettings::NoError);
    QVERIFY2(QFileInfo::exists(other.fileName()), qPrintable(other.fileName()));
    QVERIFY(QFile::remove(other.fileName()));
}

#endif

void TestSave::savesListing()
{
    QVERIFY(m_dir->makeDir(QStringLiteral("in")));
    QVERIFY(m_dir->makeFile(QStringLiteral("in/a.txt")));
    QVERIFY(m_dir->makeFile(QStringLiteral("in/b.avi")));
    m_window->findChild<navigation::FileListBox *>(QStringLiteral("flbFiles"))->setDirectory(m_dir->file(QStringLiteral("in")));
    QVERIFY(listRead());
    click("cmdGo");

    save(m_dir->file(QStringLiteral("list")));
    // The first dialog of a window is offered no name at all.
    QCOMPARE(m_dialog.initialNames, QStringList{QString()});
    QVERIFY(m_box.shown.isEmpty());
    // The name was given as "list", so this also checks that .txt is added. The line ends are CR
    // LF on every platform.
    QCOMPARE(m_dir->read(QStringLiteral("list.txt")), "a.txt\r\nb.avi\r\n");
    QCOMPARE(entries(), QStringList({"in", "list.txt"}));
}

void TestSave::savesPaneByteForByte_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty pane") << QByteArray() << QByteArray();
    // No break may be added after the last line, and in the next rows none may be dropped.
    QTest::newRow("last line without a break") << QByteArray("edited\r\nby hand") << QByteArray("edited\r\nby hand");
    QTest::newRow("ends with a break") << QByteArray("one\r\n") << QByteArray("one\r\n");
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\na\r\n\r\n") << QByteArray("\r\n\r\na\r\n\r\n");
    QTest::newRow("spaces and tabs kept") << QByteArray("  a\t b  ") << QByteArray("  a\t b  ");
    // The expected bytes are spelled out: five letters take ten bytes in UTF-8, so a save in a
    // one-byte encoding would fail here.
    QTest::newRow("cyrillic in UTF-8")
        << QByteArray("Отчёт  (5)") << QByteArray("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82  (5)");
}

void TestSave::savesPaneByteForByte()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    testing::setText(*pane(), text);
    save(m_dir->file(QStringLiteral("out.txt")));
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(m_dir->read(QStringLiteral("out.txt")), bytes);
    QCOMPARE(pane()->wholeText(), text); // saving leaves the pane as it was
}

void TestSave::savesTypedText()
{
    // After a listing, the user adds a line by keyboard, without Enter at its end.
    testing::putLines(*pane(), "a.txt\r\nb.avi\r\n");
    pane()->setFocus();
    // The keys go in where the caret stands, so it is moved behind the last break first.
    pane()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(pane(), QStringLiteral("typed"));
    save(m_dir->file(QStringLiteral("out.txt")));
    QCOMPARE(m_dir->read(QStringLiteral("out.txt")), "a.txt\r\nb.avi\r\ntyped");
}

void TestSave::cancelWritesNothing()
{
    testing::setText(*pane(), "text");
    cancelSave();
    QVERIFY(m_box.shown.isEmpty());
    // Not even an empty file may appear, which a save that opens its target too early would leave.
    QVERIFY(entries().isEmpty());
}

void TestSave::overwriteQuestion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Box::Answer>("answer");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("Yes replaces") << "report.txt" << Box::Answer::Yes << QByteArray("new\r\n");
    QTest::newRow("No keeps") << "report.txt" << Box::Answer::No << QByteArray("old bytes");
    QTest::newRow("asked for the name with .txt added") << "report" << Box::Answer::Yes
                                                        << QByteArray("new\r\n");
}

void TestSave::overwriteQuestion()
{
    QFETCH(QString, typed);
    QFETCH(Box::Answer, answer);
    QFETCH(QByteArray, after);
    QVERIFY(m_dir->makeFile(QStringLiteral("report.txt"), "old bytes"));
    testing::setText(*pane(), "new\r\n");
    m_box.answers = {answer};
    save(m_dir->file(typed));
    QCOMPARE(m_box.shown.size(), 1);
    verifyQuestion(0);
    QCOMPARE(m_dir->read(QStringLiteral("report.txt")), after);
    // Whatever the answer, one file remains: neither a bare "report" nor a temporary file beside
    // it.
    QCOMPARE(entries(), QStringList{"report.txt"});
}

void TestSave::nameWithoutTxtPlaysNoPart()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("report"), "untouched"));
    testing::setText(*pane(), "new");
    save(m_dir->file(QStringLiteral("report")));
    // Only report.txt counts for the question, and it does not exist yet; the file "report" is
    // neither asked about nor touched.
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(m_dir->read(QStringLiteral("report")), "untouched");
    QCOMPARE(m_dir->read(QStringLiteral("report.txt")), "new");
}

void TestSave::nameRememberedAcrossRuns()
{
    const QString first = m_dir->file(QStringLiteral("first"));
    // The upper-case suffix counts as .txt already, so the remembered name is expected without a
    // second one.
    const QString second = m_dir->file(QStringLiteral("second.TXT"));
    testing::setText(*pane(), "x");

    save(first);                 // saved, with .txt added
    cancelSave();                // cancelled: keeps the name
    save(second);                // a new name, then No
    m_box.answers = {Box::Answer::No};
    save(second);                // asked, No: the name stays
    // A folder with the target's name makes the save fail without a question, so the No queued
    // above has no part in it.
    QVERIFY(m_dir->makeDir(QStringLiteral("third.txt")));
    save(m_dir->file(QStringLiteral("third"))); // failed: the name stays
    cancelSave();

    // Each entry is what a dialog was offered, so the outcome of a save shows one entry later. A
    // name is remembered once it is chosen, whether the save then succeeds, is answered No or
    // fails; only a cancelled dialog leaves the earlier name.
    QCOMPARE(m_dialog.initialNames,
             QStringList({QString(), first + ".txt", first + ".txt", second, second,
                          m_dir->file(QStringLiteral("third.txt"))}));
}

void TestSave::cannotCreate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<bool>("asked");
    QTest::newRow("folder of the target's name: no question") << "out" << "folder" << false;
    QTest::newRow("read-only file, Yes") << "out.txt" << "read-only" << true;
    QTest::newRow("folder on the path missing") << "missing/out" << "" << false;
}

void TestSave::cannotCreate()
{
    QFETCH(QString, typed);
    QFETCH(QString, prepare);
    QFETCH(bool, asked);
    // The error message names the file with .txt added, so the expected path is built the same
    // way: "out" becomes out.txt and out.txt stays.
    const QString target = m_dir->file(typed.endsWith(QLatin1String(".txt")) ? typed : typed + ".txt");
    if (prepare == QLatin1String("folder"))
        QVERIFY(m_dir->makeDir(QStringLiteral("out.txt")));
    if (prepare == QLatin1String("read-only")) {
        QVERIFY(m_dir->makeFile(QStringLiteral("out.txt"), "old bytes"));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup
                                                  | QFile::ReadOther));
    }
    // Taken after the preparation and before the save, so any difference later comes from the
    // save.
    const QStringList before = entries();
    testing::setText(*pane(), "new");
    m_box.answers = {Box::Answer::Yes};
    save(m_dir->file(typed));

    // A row that asks shows the question and then the error; the others show the error alone.
    QCOMPARE(m_box.shown.size(), asked ? 2 : 1);
    if (asked)
        verifyQuestion(0);
    QCOMPARE(m_box.shown.last().text, texts::cannotCreateFile(target) + '.');
    QCOMPARE(m_box.shown.last().caption, texts::errorTitle());
    QCOMPARE(m_box.shown.last().icon, Box::Icon::Error);
    QCOMPARE(entries(), before);
    if (prepare == QLatin1String("read-only"))
        QCOMPARE(m_dir->read(QStringLiteral("out.txt")), "old bytes");
}

void TestSave::nameThatBreaksDisplay()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("line1\u2028line2.txt"); // a line break an NTFS name holds
#else
    const QString name = QStringLiteral("line1\nline2.txt");
#endif
    // Even a file of that very name is no reason to ask.
    QVERIFY(m_dir->makeFile(name, "old bytes"));
    testing::setText(*pane(), "new");
    m_box.answers = {Box::Answer::Yes};
    save(m_dir->file(name));
    QCOMPARE(m_box.shown.size(), 1);
    // The break appears as a question mark, which keeps the message on one line.
    QCOMPARE(m_box.shown[0].text, texts::cannotCreateFile(m_dir->file(QStringLiteral("line1?line2.txt"))) + '.');
    QCOMPARE(m_box.shown[0].icon, Box::Icon::Error);
    QCOMPARE(m_dir->read(name), "old bytes");
    // The name is refused, not mended: no file called line1?line2.txt may appear either.
    QCOMPARE(entries(), QStringList{name});
}

#ifndef Q_OS_WIN
void TestSave::savesThroughLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<Box::Answer>("answer");
    QTest::addColumn<QString>("error"); // "" when saved
    QTest::newRow("dangling link: asked, No makes nothing") << "dangling" << Box::Answer::No << "";
    QTest::newRow("dangling link: asked, Yes makes the file it names")
        << "dangling" << Box::Answer::Yes << "";
    // This function runs before init() makes the folder, so the path is not known yet. The %1
    // stays in the text and the test puts the link's name in its place.
    QTest::newRow("another user's link in a sticky folder: refused")
        << "planted" << Box::Answer::Yes << texts::cannotCreateFile(QStringLiteral("%1")) + '.';
}

void TestSave::savesThroughLinks()
{
    QFETCH(QString, link);
    QFETCH(Box::Answer, answer);
    QFETCH(QString, error);
    if (const QString why = link == QLatin1String("planted") ? noOtherUser() : QString(); !why.isEmpty())
        QSKIP(qPrintable("gives a link to another user: " + why));
    QVERIFY(m_dir->makeDir(QStringLiteral("elsewhere")));
    QVERIFY(m_dir->makeDir(QStringLiteral("shared")));
    const QString target = m_dir->file(QStringLiteral("elsewhere/created.txt"));
    const QString name = m_dir->file(QStringLiteral("shared/list.txt"));
    const QByteArray nativeName = QFile::encodeName(name);
    // The link and its target lie in different folders. symlink() does not need the target to
    // exist, so without the steps below the link dangles.
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), nativeName.constData()), 0);
    // The layout of a shared folder such as /tmp: writable by everyone, sticky, with a link in it
    // that belongs to somebody else. Following it would overwrite a file that the link's owner
    // could not write himself.
    if (link == QLatin1String("planted")) {
        QVERIFY(m_dir->makeFile(QStringLiteral("elsewhere/created.txt"), "root's own"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir->file(QStringLiteral("shared"))).constData(), 01777), 0);
        // lchown() changes the link itself; chown() would follow it and give away the target.
        QCOMPARE(::lchown(nativeName.constData(), 65534, 65534), 0);
    }
    testing::setText(*pane(), "new");
    m_box.answers = {answer};
    save(name);

    verifyQuestion(0);
    QCOMPARE(m_box.shown.size(), error.isEmpty() ? 1 : 2);
    if (!error.isEmpty())
        QCOMPARE(m_box.shown[1].text, error.arg(name));
    // The link has to survive in every row. A save that puts a new file in place of the name would
    // turn it into an ordinary file.
    QVERIFY(QFileInfo(name).isSymLink());
    if (link == QLatin1String("planted"))
        QCOMPARE(m_dir->read(QStringLiteral("elsewhere/created.txt")), "root's own");
    else if (answer == Box::Answer::No)
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(m_dir->read(QStringLiteral("elsewhere/created.txt")), "new");
}

void TestSave::failingWriteShowsStreamError_data()
{
    QTest::addColumn<bool>("onTmpfs");
    QTest::addColumn<bool>("signalIgnored"); // by the test, before the program starts
    QTest::addColumn<bool>("hardLinked");    // written in place
    QTest::newRow("size limit, in a process of its own") << false << true << false;
    QTest::newRow("size limit, its signal left to the program") << false << false << false;
    QTest::newRow("size limit, hard-linked: both names keep the old text") << false << false << true;
    QTest::newRow("full tmpfs of 64 KiB") << true << false << false;
}

void TestSave::failingWriteShowsStreamError()
{
    QFETCH(bool, onTmpfs);
    QFETCH(bool, signalIgnored);
    QFETCH(bool, hardLinked);
    const QByteArray old("precious\r\n");
    if (!onTmpfs) {
        QVERIFY(m_dir->makeFile(QStringLiteral("list.txt"), old));
        // Kept in sorted order, because it is compared with entries() at the end.
        QStringList names{"list.txt"};
        if (hardLinked) {
            QCOMPARE(::link(QFile::encodeName(m_dir->file(QStringLiteral("list.txt"))).constData(),
                            QFile::encodeName(m_dir->file(QStringLiteral("other.txt"))).constData()),
                     0);
            names << "other.txt";
        }
        // A window of its own process saves 100,000 bytes under a 4 KiB
        // file-size limit: a full disk for it. Left to its default, the
        // limit's signal would end the program.
        QProcess child;
        child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        if (signalIgnored) {
            // The modifier runs in the child after the fork and before the program starts. The
            // limit and an ignored signal both carry over into the program.
            child.setChildProcessModifier([] { withFileSizeLimit(4096); });
        } else {
            child.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_DFL);
                // The old text of 10 bytes fits under the limit, while the 100,000 bytes of the
                // new one cannot get past 4096. The hard limit is set as well, so an ordinary
                // process cannot raise it again.
                const rlimit limit{4096, 4096};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        child.start(QStringLiteral(SAVECHILD), {m_dir->file(QStringLiteral("list.txt")), QStringLiteral("100000")});
        QVERIFY(child.waitForFinished());
        // A program ended by the limit's signal would report CrashExit here, before its output is
        // looked at.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The question first, then the write error, joined by a bar: the save was confirmed and
        // failed only while writing.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 texts::replaceExistingFile() + '|' + texts::streamWriteError() + '.');
        for (const QString &name : names)
            QCOMPARE(m_dir->read(name), old);
        QCOMPARE(entries(), names);
        return;
    }
    // A small disk, filled up, and a save smaller than Qt's own buffers.
    SmallDisk disk(64 << 10);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    if (!disk.isMounted())
        QSKIP(qPrintable("no tmpfs can be mounted here: " + disk.whyNot()));
    // Made before the disk is filled, since afterwards there would be no room for it.
    QVERIFY(disk.makeFile(QStringLiteral("list.txt"), old));
    QVERIFY(disk.fillLeaving(QStringLiteral("fill"), 0));
    // So few bytes can sit in a buffer with every write call succeeding; the full disk then shows
    // only when they are flushed, and the save has to notice it there.
    testing::setText(*pane(), QByteArray(8000, 'n'));
    m_box.answers = {Box::Answer::Yes};
    save(disk.file(QStringLiteral("list.txt")));
    QCOMPARE(m_box.shown.size(), 2);
    verifyQuestion(0);
    QCOMPARE(m_box.shown[1].text, texts::streamWriteError() + '.');
    QCOMPARE(disk.read(QStringLiteral("list.txt")), old);
    // entries() looks at the test folder, so the small disk is listed here in the same way.
    QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"fill", "list.txt"}));
}

#endif

// Makes the QApplication that the window and dialogs need. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSave)
#include "tst_save.moc"
