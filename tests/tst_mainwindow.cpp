#include "app/main.h"
#include "app/resultspane.h"
#include "platform/filelist.h"

#include "mainwindowtest.h"
#include "widgets.h"
#include "testdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace tabulo;

class TestMainWindow : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startState();
    void geometry_data();
    void geometry();
    void focusOrder();
    void imageButtonsTakeNoFocus();
    void cutCheckBoxEnablesField();
    void clearButtonEmptiesPane();
    void run_data();
    void run();
    void runKeepsTypedTextWhenNotClearing();
    void runStopsAtVanishedFile();

private:

    std::unique_ptr<TestDir> m_dir;
};

void TestMainWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(openWindow());
}

void TestMainWindow::cleanup()
{
    closeWindow();
    m_dir.reset();
}

void TestMainWindow::startState()
{
    QCOMPARE(m_window->windowTitle(), "Tabulo (Ferlanda)");
    QCOMPARE(m_window->size(), QSize(578, 466));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QCOMPARE(child<QGroupBox>("GroupBox1")->title(), "Настройка:");
    QCOMPARE(child<QGroupBox>("GroupBox2")->title(), "Cut:");
    QCOMPARE(child<QGroupBox>("GroupBox3")->title(), "Результаты:");
    QCOMPARE(child<QGroupBox>("GroupBox4")->title(), "Запуск:");
    QCOMPARE(child<QLineEdit>("txtMask")->text(), "*.*");
    QCOMPARE(child<QLineEdit>("txtCut")->text(), "avi;mp3");
    QVERIFY(!child<QLineEdit>("txtCut")->isEnabled());
    QVERIFY(!child<QCheckBox>("chkCut")->isChecked());
    QVERIFY(child<QCheckBox>("chkClear")->isChecked());
    QVERIFY(!child<QCheckBox>("chkSize")->isChecked());
    auto *subDir = child<QCheckBox>("chkSubDir");
    QVERIFY(!subDir->isChecked());
    QVERIFY(!subDir->isEnabled());
    QCOMPARE(subDir->text(), "Просматривать поддиректории");
    QCOMPARE(subDir->toolTip(), "Пока не работает :(");
    QCOMPARE(child<QPushButton>("cmdGo")->text(), "Готово");
    QCOMPARE(child<QPushButton>("cmdSave")->text(), "Сохранить");
    QCOMPARE(child<QPushButton>("cmdClear")->text(), "Очистить");
    QCOMPARE(child<QCheckBox>("chkCut")->text(), "Обрезать расширения:");
    QCOMPARE(child<QCheckBox>("chkClear")->text(), "Очищать результаты");
    QCOMPARE(child<QCheckBox>("chkSize")->text(), "Добавить размер");
    QVERIFY(child<QListWidget>("lsbCut")->isHidden());
    QVERIFY(child<ResultsPane>("memRes")->wholeText().isEmpty());
    QVERIFY(!child<ResultsPane>("memRes")->isReadOnly());
}

void TestMainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(1, 0, 577, 305);
    QTest::newRow("trvPath") << "trvPath" << QRect(8, 16, 329, 193);
    QTest::newRow("flbFiles") << "flbFiles" << QRect(344, 16, 225, 193);
    QTest::newRow("txtPath") << "txtPath" << QRect(8, 216, 337, 21);
    QTest::newRow("cmdOp") << "cmdOp" << QRect(347, 216, 23, 22);
    QTest::newRow("txtMask") << "txtMask" << QRect(424, 216, 121, 21);
    QTest::newRow("cmdAppM") << "cmdAppM" << QRect(546, 215, 23, 22);
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(8, 240, 305, 41);
    QTest::newRow("chkCut") << "chkCut" << QRect(8, 16, 137, 17);
    QTest::newRow("txtCut") << "txtCut" << QRect(145, 13, 152, 21);
    QTest::newRow("GroupBox4") << "GroupBox4" << QRect(434, 240, 139, 61);
    QTest::newRow("chkClear") << "chkClear" << QRect(4, 13, 129, 17);
    QTest::newRow("cmdGo") << "cmdGo" << QRect(55, 30, 75, 25);
    QTest::newRow("chkSubDir") << "chkSubDir" << QRect(16, 284, 185, 17);
    QTest::newRow("chkSize") << "chkSize" << QRect(200, 284, 113, 17);
    QTest::newRow("GroupBox3") << "GroupBox3" << QRect(1, 307, 576, 158);
    QTest::newRow("memRes") << "memRes" << QRect(8, 16, 465, 133);
    QTest::newRow("cmdSave") << "cmdSave" << QRect(481, 16, 87, 25);
    QTest::newRow("cmdClear") << "cmdClear" << QRect(481, 44, 87, 25);
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(510, 95, 32, 32);
}

void TestMainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QCOMPARE(child<QWidget>(qPrintable(name))->geometry(), rect);
}

void TestMainWindow::focusOrder()
{
    QStringList order;
    QWidget *w = child<QWidget>("trvPath");
    for (int i = 0; i < 9; ++i) {
        order << w->objectName();
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisible()
               || w->objectName().isEmpty() || w->parent() == w->window()->findChild<QWidget *>("trvPath")
               || w->objectName().startsWith(QLatin1String("qt_")));
    }
    QCOMPARE(order, QStringList({"trvPath", "txtPath", "flbFiles", "txtMask", "chkCut", "chkClear",
                                 "chkSize", "memRes", "trvPath"}));
}

void TestMainWindow::imageButtonsTakeNoFocus()
{
    for (const char *name : {"cmdOp", "cmdAppM", "cmdGo", "cmdSave", "cmdClear", "SpeedButton1"})
        QCOMPARE(child<QWidget>(name)->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::cutCheckBoxEnablesField()
{
    auto *field = child<QLineEdit>("txtCut");
    click("chkCut");
    QVERIFY(field->isEnabled());
    click("chkCut");
    QVERIFY(!field->isEnabled());
    QCOMPARE(field->text(), "avi;mp3");
}

void TestMainWindow::clearButtonEmptiesPane()
{
    auto *pane = child<ResultsPane>("memRes");
    pane->setWholeText("typed\r\nby hand");
    click("cmdClear");
    QVERIFY(pane->wholeText().isEmpty());
}

void TestMainWindow::run_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("cutText");
    QTest::addColumn<bool>("size");
    QTest::addColumn<QByteArray>("pane");
    QTest::newRow("names") << false << "" << false << QByteArray("film.avi\r\nreadme.txt\r\nsong.mp3\r\n");
    QTest::newRow("sizes") << false << "" << true
                           << QByteArray("film.avi  (3)\r\nreadme.txt  (512)\r\nsong.mp3  (0)\r\n");
    QTest::newRow("cut") << true << "avi;mp3" << false << QByteArray("film\r\nreadme.txt\r\nsong\r\n");
    QTest::newRow("cut and sizes") << true << "txt" << true
                                   << QByteArray("film.avi  (3)\r\nreadme  (512)\r\nsong.mp3  (0)\r\n");
    QTest::newRow("cut with empty text lists every name") << true << "" << false
                                                          << QByteArray("film.avi\r\nreadme.txt\r\nsong.mp3\r\n");
}

void TestMainWindow::run()
{
    QFETCH(bool, cut);
    QFETCH(QString, cutText);
    QFETCH(bool, size);
    QFETCH(QByteArray, pane);
    QVERIFY(m_dir->makeFile("readme.txt", QByteArray(512, 'x')));
    QVERIFY(m_dir->makeFile("film.avi", "abc"));
    QVERIFY(m_dir->makeFile("song.mp3"));
    child<platform::FileListBox>("flbFiles")->setDirectory(m_dir->path());

    if (cut)
        click("chkCut");
    child<QLineEdit>("txtCut")->setText(cutText);
    if (size)
        click("chkSize");
    child<ResultsPane>("memRes")->setWholeText("old results");
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), pane);
    QVERIFY(m_box.shown.isEmpty());
    if (cut)
        QCOMPARE(child<QListWidget>("lsbCut")->count(), cutText.isEmpty() ? 0 : cutText.count(u';') + 1);
}

void TestMainWindow::runKeepsTypedTextWhenNotClearing()
{
    QVERIFY(m_dir->makeFile("a.txt"));
    child<platform::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    click("chkClear");
    child<ResultsPane>("memRes")->setWholeText("typed");
    click("cmdGo");
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), "typed\r\na.txt\r\na.txt");
}

void TestMainWindow::runStopsAtVanishedFile()
{
    for (const char *name : {"a", "b", "c"})
        QVERIFY(m_dir->makeFile(name, "12"));
    child<platform::FileListBox>("flbFiles")->setDirectory(m_dir->path());
    QVERIFY(QFile::remove(m_dir->file("b")));
    click("chkSize");
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), "a  (2)\r\n");
    QCOMPARE(m_box.shown.size(), 1);
    QCOMPARE(m_box.shown[0].text, "Cannot open file " + m_dir->file("b") + '.');
    QCOMPARE(m_box.shown[0].caption, "Tabulo");

    // Without sizes nothing is opened, so the vanished name is listed.
    click("chkSize");
    click("cmdGo");
    QCOMPARE(child<ResultsPane>("memRes")->wholeText(), "a\r\nb\r\nc\r\n");
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
