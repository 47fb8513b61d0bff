#include "texts/texts.h"

#include <QTest>

using namespace tabulo;

// Every message's exact wording, and its argument shown as displayName
// shows it: a line break or a bidirectional override in a typed text or a
// file name never reaches the box as it is.
class TestTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wording_data();
    void wording();
};

void TestTexts::wording_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    const QString odd = QStringLiteral("a\nb\u202Ec");
    const QString sep = QDir::separator();
    QTest::newRow("error title") << texts::errorTitle() << "Tabulo";
    QTest::newRow("cannot create") << texts::cannotCreateFile(QStringLiteral("/tmp/x.txt"))
                                   << "Cannot create file /tmp/x.txt";
    QTest::newRow("cannot create, odd") << texts::cannotCreateFile(odd) << "Cannot create file a?b?c";
    QTest::newRow("stream write") << texts::streamWriteError() << "Stream write error";
    QTest::newRow("cannot open") << texts::cannotOpenFile(QStringLiteral("/x"), "gone.txt")
                                 << QString(sep + "x" + sep + "gone.txt").prepend("Cannot open file ");
    QTest::newRow("cannot open, root") << texts::cannotOpenFile(QStringLiteral("/"), "f")
                                       << QString(sep + "f").prepend("Cannot open file ");
    QTest::newRow("cannot open, invalid byte") << texts::cannotOpenFile(QStringLiteral("/x"), "a\xff\n")
                                               << QString(sep + "x" + sep + QStringLiteral("a\uFFFD?")).prepend("Cannot open file ");
    QTest::newRow("rename") << texts::renameFailed(QStringLiteral("new")) << "Rename to new failed";
    QTest::newRow("rename, odd") << texts::renameFailed(odd) << "Rename to a?b?c failed";
    QTest::newRow("setting path") << texts::errorSettingPath(QStringLiteral("/nothere"))
                                  << "Error setting path: \"/nothere\"";
    QTest::newRow("setting path, odd") << texts::errorSettingPath(odd) << "Error setting path: \"a?b?c\"";
    QTest::newRow("invalid name") << texts::invalidFileName(QStringLiteral("x.txt"))
                                  << "Invalid file name - x.txt";
    QTest::newRow("invalid name, odd") << texts::invalidFileName(odd) << "Invalid file name - a?b?c";
    QTest::newRow("replace") << texts::replaceExistingFile() << "Заменить существующий файл?";
    QTest::newRow("saving title") << texts::savingFileTitle() << "Сохранение файла";
}

void TestTexts::wording()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
