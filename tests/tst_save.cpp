#include "app/main.h"
#include "app/resultspane.h"
#include "platform/filelist.h"

#include "mainwindowtest.h"
#include "inchild.h"
#include "testdir.h"

#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace tabulo;
using Box = platform::MessageBox;

class TestSave : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dialogSettings();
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
    void failingWriteShowsStreamError();

private:
    void save(const std::optional<QString> &reply)
    {
        m_dialog.replies.append(reply);
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    }
    QStringList entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void verifyQuestion(int at)
    {
        QVERIFY(m_box.shown.size() > at);
        QCOMPARE(m_box.shown[at].text, "Заменить существующий файл?");
        QCOMPARE(m_box.shown[at].caption, "Сохранение файла");
        QCOMPARE(m_box.shown[at].icon, Box::Icon::Question);
        QCOMPARE(m_box.shown[at].buttons, Box::Buttons::YesNo);
    }

    std::unique_ptr<TestDir> m_dir;
};

void TestSave::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSave::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(openWindow());
}

void TestSave::cleanup()
{
    closeWindow();
    m_dir.reset();
}

void TestSave::dialogSettings()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("old.txt")));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    platform::prepareSaveDialog(dialog, m_dir->file(QStringLiteral("old.txt")));
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog.nameFilters(), QStringList{"*.txt"});
    QCOMPARE(dialog.defaultSuffix(), QString());
    QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));
    QVERIFY(dialog.isSizeGripEnabled());
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    // The starting name is the previous full path: its folder and its name.
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(dialog.selectedFiles().size(), 1);
    QCOMPARE(QFileInfo(dialog.selectedFiles().constFirst()).fileName(), "old.txt");
}

void TestSave::savesListing()
{
    QVERIFY(m_dir->makeDir(QStringLiteral("in")));
    QVERIFY(m_dir->makeFile(QStringLiteral("in/a.txt")));
    QVERIFY(m_dir->makeFile(QStringLiteral("in/b.avi")));
    m_window->findChild<platform::FileListBox *>(QStringLiteral("flbFiles"))->setDirectory(m_dir->file(QStringLiteral("in")));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("cmdGo")), Qt::LeftButton);

    save(m_dir->file(QStringLiteral("list")));
    QCOMPARE(m_dialog.initialNames, QStringList{QString()});
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(m_dir->read(QStringLiteral("list.txt")), "a.txt\r\nb.avi\r\n");
    QCOMPARE(entries(), QStringList({"in", "list.txt"}));
}

void TestSave::savesPaneByteForByte_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty pane") << QByteArray() << QByteArray();
    QTest::newRow("last line without a break") << QByteArray("edited\r\nby hand") << QByteArray("edited\r\nby hand");
    QTest::newRow("ends with a break") << QByteArray("one\r\n") << QByteArray("one\r\n");
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\na\r\n\r\n") << QByteArray("\r\n\r\na\r\n\r\n");
    QTest::newRow("spaces and tabs kept") << QByteArray("  a\t b  ") << QByteArray("  a\t b  ");
    QTest::newRow("cyrillic in UTF-8")
        << QByteArray("Отчёт  (5)") << QByteArray("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82  (5)");
}

void TestSave::savesPaneByteForByte()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    pane()->setWholeText(text);
    save(m_dir->file(QStringLiteral("out.txt")));
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(m_dir->read(QStringLiteral("out.txt")), bytes);
    QCOMPARE(pane()->wholeText(), text); // saving leaves the pane as it was
}

void TestSave::savesTypedText()
{
    // After a listing, the user adds a line by keyboard, without Enter at its end.
    pane()->appendLines("a.txt\r\nb.avi\r\n");
    pane()->setFocus();
    pane()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(pane(), QStringLiteral("typed"));
    save(m_dir->file(QStringLiteral("out.txt")));
    QCOMPARE(m_dir->read(QStringLiteral("out.txt")), "a.txt\r\nb.avi\r\ntyped");
}

void TestSave::cancelWritesNothing()
{
    pane()->setWholeText("text");
    save(std::nullopt);
    QVERIFY(m_box.shown.isEmpty());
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
    pane()->setWholeText("new\r\n");
    m_box.answers = {answer};
    save(m_dir->file(typed));
    QCOMPARE(m_box.shown.size(), 1);
    verifyQuestion(0);
    QCOMPARE(m_dir->read(QStringLiteral("report.txt")), after);
    QCOMPARE(entries(), QStringList{"report.txt"});
}

void TestSave::nameWithoutTxtPlaysNoPart()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("report"), "untouched"));
    pane()->setWholeText("new");
    save(m_dir->file(QStringLiteral("report")));
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(m_dir->read(QStringLiteral("report")), "untouched");
    QCOMPARE(m_dir->read(QStringLiteral("report.txt")), "new");
}

void TestSave::nameRememberedAcrossRuns()
{
    const QString first = m_dir->file(QStringLiteral("first"));
    const QString second = m_dir->file(QStringLiteral("second.TXT"));
    pane()->setWholeText("x");

    save(first);                 // saved, with .txt added
    save(std::nullopt);          // cancelled: keeps the name
    save(second);                // a new name, then No
    m_box.answers = {Box::Answer::No};
    save(second);                // asked, No: the name stays
    QVERIFY(m_dir->makeDir(QStringLiteral("third.txt")));
    save(m_dir->file(QStringLiteral("third"))); // failed: the name stays
    save(std::nullopt);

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
    const QString target = m_dir->file(typed.endsWith(QLatin1String(".txt")) ? typed : typed + ".txt");
    if (prepare == QLatin1String("folder"))
        QVERIFY(m_dir->makeDir(QStringLiteral("out.txt")));
    if (prepare == QLatin1String("read-only")) {
        QVERIFY(m_dir->makeFile(QStringLiteral("out.txt"), "old bytes"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    }
    const QStringList before = entries();
    pane()->setWholeText("new");
    m_box.answers = {Box::Answer::Yes};
    save(m_dir->file(typed));

    QCOMPARE(m_box.shown.size(), asked ? 2 : 1);
    if (asked)
        verifyQuestion(0);
    QCOMPARE(m_box.shown.last().text, "Cannot create file " + target + '.');
    QCOMPARE(m_box.shown.last().caption, "Tabulo");
    QCOMPARE(m_box.shown.last().icon, Box::Icon::Error);
    QCOMPARE(entries(), before);
    if (prepare == QLatin1String("read-only"))
        QCOMPARE(m_dir->read(QStringLiteral("out.txt")), "old bytes");
}

void TestSave::failingWriteShowsStreamError()
{
    QVERIFY(m_dir->makeFile(QStringLiteral("list.txt"), "old bytes"));
    // A window of its own process saves 100,000 bytes under a 4 KiB file-size
    // limit: a full disk for it.
    QProcess child;
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.setChildProcessModifier([] { withFileSizeLimit(4096); });
    child.start(QStringLiteral(SAVECHILD), {m_dir->file(QStringLiteral("list.txt")), QStringLiteral("100000")});
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
             "Заменить существующий файл?|Stream write error.");
    QCOMPARE(m_dir->read(QStringLiteral("list.txt")), "old bytes");
    QCOMPARE(entries(), QStringList{"list.txt"});
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"
