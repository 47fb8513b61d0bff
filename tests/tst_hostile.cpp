#include "app/main.h"
#include "app/resultspane.h"
#include "platform/filelist.h"

#include "mainwindowtest.h"
#include "widgets.h"
#include "hostiledir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <grp.h>

#include <algorithm>

using namespace tabulo;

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

private:
    QList<QByteArray> paneLines() const;
    void typePath(const QString &text);

    std::unique_ptr<HostileDir> m_dir;
    platform::FileListBox *m_list = nullptr;
};

void TestHostile::init()
{
    m_dir = std::make_unique<HostileDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(m_dir->build());
    QVERIFY(openWindow());
    m_list = child<platform::FileListBox>("flbFiles");
    m_list->setDirectory(m_dir->path());
    QCOMPARE(m_list->directory(), m_dir->path());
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
    for (const auto &e : m_list->items()) {
        listed << e.nativeName;
        QVERIFY2(!e.name.contains(u'\n') && !e.name.contains(u'\r') && !e.name.contains(u'\t'),
                 qPrintable(e.name));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, expected);
}

void TestHostile::runListsEachFileOnOneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("spaces kept") << QByteArray("with spaces   (3)");
    QTest::newRow("line break shown as ?") << QByteArray("line?break  (6)");
    QTest::newRow("tab and CR shown as ?") << QByteArray("tab?and?cr  (9)");
    QTest::newRow("bell shown as ?") << QByteArray("bell?  (12)");
    QTest::newRow("invalid bytes kept, size still found") << QByteArray("bad\xff\xfe utf8  (15)");
    QTest::newRow("leading dash") << QByteArray("-leading-dash  (18)");
    QTest::newRow("names equal but for case, each its own") << QByteArray("Same  (24)");
    QTest::newRow("cyrillic") << QByteArray("Файл  (33)");
    QTest::newRow("255-byte name") << QByteArray(251, 'n') + "  (39)";
    QTest::newRow("wildcards in a name are only characters") << QByteArray("star*and?mark[1]  (48)");
    QTest::newRow("format directives are only characters") << QByteArray("%s%n%x  (51)");
}

void TestHostile::runListsEachFileOnOneLine()
{
    QFETCH(QByteArray, line);
    child<QCheckBox>("chkSize")->click();
    child<QCheckBox>("chkCut")->click();
    child<QLineEdit>("txtCut")->setText(QStringLiteral("avi;mp3;txt"));
    child<QPushButton>("cmdGo")->click();
    QVERIFY(m_box.shown.isEmpty());
    const QList<QByteArray> lines = paneLines();
    QCOMPARE(lines.size(), m_dir->files.size());
    QVERIFY2(lines.contains(line), lines.join('|').constData());
}

void TestHostile::fileGoneBeforeRun()
{
    auto *pane = child<ResultsPane>("memRes");
    pane->setWholeText("typed before");
    child<QCheckBox>("chkClear")->click();
    child<QCheckBox>("chkSize")->click();
    QVERIFY(QFile::remove(m_dir->file(QStringLiteral("Same.txt"))));
    child<QPushButton>("cmdGo")->click();

    QCOMPARE(m_box.shown.size(), 1);
    QCOMPARE(m_box.shown[0].text, "Cannot open file " + m_dir->file(QStringLiteral("Same.txt")) + '.');
    const QList<QByteArray> lines = paneLines();
    QCOMPARE(lines.first(), "typed before");
    // Every line before the vanished name is there, none after it.
    const int at = int(std::find_if(m_list->items().begin(), m_list->items().end(),
                                    [](const fs::FileEntry &e) { return e.name == u"Same.txt"; })
                       - m_list->items().begin());
    QCOMPARE(lines.size(), 1 + at);
}

void TestHostile::hundredThousandEntries()
{
    for (int i = 0; i < 100000; ++i)
        QVERIFY(m_dir->makeRaw("many-" + QByteArray::number(i), i % 7));
    child<platform::FileListBox>("flbFiles")->setDirectory(QDir::tempPath());
    m_list->setDirectory(m_dir->path());
    QCOMPARE(m_list->items().size(), size_t(100000 + m_dir->files.size()));
    child<QCheckBox>("chkSize")->click();
    child<QPushButton>("cmdGo")->click();
    QVERIFY(m_box.shown.isEmpty());
    QCOMPARE(paneLines().size(), 100000 + m_dir->files.size());
    QVERIFY(!QGuiApplication::overrideCursor());

    // A run that fails part-way gives the cursor back too.
    QVERIFY(QFile::remove(m_dir->file(QStringLiteral("many-5000"))));
    child<QPushButton>("cmdGo")->click();
    QCOMPARE(m_box.shown.size(), 1);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestHostile::typePath(const QString &text)
{
    child<QLineEdit>("txtPath")->setText(text);
    child<QToolButton>("cmdOp")->click();
}

void TestHostile::navigateIntoAndOut_data()
{
    QTest::addColumn<QStringList>("typed"); // relative to the hostile folder
    QTest::addColumn<QString>("folder");    // where the list ends, relative too
    QTest::addColumn<QString>("message");   // with %1 for the last typed text
    QTest::addColumn<QString>("mask");
    QTest::newRow("into a folder with a space") << QStringList{"sub dir"} << "sub dir" << "" << "*.*";
    QTest::newRow("into and back out") << QStringList{"sub dir", "sub dir/.."} << "" << "" << "*.*";
    QTest::newRow("folder without access: no message, list stays")
        << QStringList{"no access"} << "" << "" << "*.*";
    QTest::newRow("link to itself") << QStringList{"self"} << "" << "" << "*.*";
    QTest::newRow("link loop") << QStringList{"loop-a"} << "" << "Error setting path: \"%1\"" << "*.*";
    QTest::newRow("dangling link") << QStringList{"dangling"} << "" << "Error setting path: \"%1\"" << "*.*";
    QTest::newRow("a name with wildcards becomes the mask")
        << QStringList{"star*and?mark[1]"} << "" << "" << "star*and?mark[1]";
}

void TestHostile::navigateIntoAndOut()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, mask);
    auto *pane = child<ResultsPane>("memRes");
    pane->setWholeText("kept");
    QString last;
    for (const QString &t : typed)
        typePath(last = m_dir->file(t));
    QCOMPARE(m_list->directory(), QDir::cleanPath(m_dir->file(folder)));
    QCOMPARE(m_box.shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(m_box.shown[0].text, message.arg(last));
    QCOMPARE(m_list->mask(), mask);
    QCOMPARE(child<QLineEdit>("txtPath")->text(), last);
    QCOMPARE(pane->wholeText(), "kept");
}

void TestHostile::save_data()
{
    QTest::addColumn<QString>("name");  // relative to the hostile folder
    QTest::addColumn<QString>("error"); // empty: saved as name + ".txt"
    QTest::newRow("name with spaces and quotes") << "out put \"x\"" << "";
    QTest::newRow("folder without access") << "no access/x" << "Cannot create file %1.txt.";
    QTest::newRow("fifo is not replaced and does not block") << "pipe.txt" << "Cannot create file %1.";
    QTest::newRow("link loop") << "loop.txt" << "Cannot create file %1.";
}

void TestHostile::save()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QByteArray base = QFile::encodeName(m_dir->path()) + '/';
    QCOMPARE(::mkfifo((base + "pipe.txt").constData(), 0600), 0);
    QCOMPARE(::symlink("loop.txt", (base + "loop.txt").constData()), 0);
    auto *pane = child<ResultsPane>("memRes");
    const QByteArray text("first\r\nвторая строка\r\nlast without break");
    pane->setWholeText(text);
    const QString target = m_dir->file(name);
    m_dialog.replies = {target};
    m_box.answers = {platform::MessageBox::Answer::Yes};
    child<QPushButton>("cmdSave")->click();

    QCOMPARE(pane->wholeText(), text);
    if (error.isEmpty()) {
        QVERIFY(m_box.shown.isEmpty());
        QCOMPARE(m_dir->read(name + ".txt"), QByteArray("first\r\nвторая строка\r\nlast without break"));
    } else {
        QCOMPARE(m_box.shown.last().text, error.arg(target));
    }
    // Nothing half-written is left beside the targets.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &n : left)
        QVERIFY2(!n.contains(QLatin1String("out put")) || n == "out put \"x\".txt", qPrintable(n));
}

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

int main(int argc, char *argv[])
{
    dropRoot();
    QApplication app(argc, argv);
    TestHostile test;
    const int failed = QTest::qExec(&test, argc, argv);
    if (runtime[sizeof runtime - 2] != 'X')
        ::rmdir(runtime);
    return failed;
}

#include "tst_hostile.moc"
