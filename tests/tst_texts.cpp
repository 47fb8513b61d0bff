// SPDX-License-Identifier: GPL-3.0-or-later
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

// Calls each function while the table is built and puts its result beside a literal. Nothing here
// derives one from the other, so a change of wording has to be made in both places. A new text is
// covered only once it gets a row of its own.
void TestTexts::wording_data()
{
    QTest::addColumn<QString>("shown");
    // Plain literals are read as UTF-8 when they go into a QString column, so this file has to
    // stay in UTF-8 for the Cyrillic rows to match.
    QTest::addColumn<QString>("expected");

    // Holds a line feed and U+202E, the right-to-left override. Each turns into one question mark,
    // so the five characters become "a?b?c", with the letters around them kept.
    const QString odd = QStringLiteral("a\nb\u202Ec");
    // Some messages show a path with the system's own separator, so their expected text is built
    // with it and the rows hold on systems that use a backslash too.
    const QString sep = QDir::separator();
    QTest::newRow("error title") << texts::errorTitle() << "Tabulo";
    // No separator is put in here: the path is expected with the slashes it was given.
    QTest::newRow("cannot create") << texts::cannotCreateFile(QStringLiteral("/tmp/x.txt"))
                                   << "Cannot create file /tmp/x.txt";
    QTest::newRow("cannot create, odd") << texts::cannotCreateFile(odd) << "Cannot create file a?b?c";
    QTest::newRow("stream write") << texts::streamWriteError() << "Stream write error";
    QTest::newRow("out of memory") << texts::outOfMemory() << "Out of memory";
    // Folder and name come apart and are joined by the message. With "/" as separator, "/x" and
    // "gone.txt" give "/x/gone.txt".
    QTest::newRow("cannot open") << texts::cannotOpenFile(QStringLiteral("/x"), "gone.txt")
                                 << QString(sep + "x" + sep + "gone.txt").prepend("Cannot open file ");
    // The root already ends with a separator, so joining must not add a second: "/f", not "//f".
    QTest::newRow("cannot open, root") << texts::cannotOpenFile(QStringLiteral("/"), "f")
                                       << QString(sep + "f").prepend("Cannot open file ");
    // The name is given as raw bytes. 0xFF is never valid in UTF-8 and is shown as U+FFFD, while
    // the line feed after it becomes a question mark. The replacement character itself must come
    // through unchanged.
    QTest::newRow("cannot open, invalid byte")
        << texts::cannotOpenFile(QStringLiteral("/x"), "a\xff\n")
        << QString(sep + "x" + sep + QStringLiteral("a\uFFFD?")).prepend("Cannot open file ");
    // The folder is shown with the system's separator here as well, unlike the path in the
    // "setting path" row, which keeps its slashes.
    QTest::newRow("cannot read folder") << texts::cannotReadFolder(QStringLiteral("/x/y"))
                                        << QString(sep + "x" + sep + "y").prepend("Cannot read folder ");
    QTest::newRow("rename") << texts::renameFailed(QStringLiteral("new")) << "Rename to new failed";
    QTest::newRow("rename, odd") << texts::renameFailed(odd) << "Rename to a?b?c failed";
    // The quotation marks belong to the message and surround the path after it has been made fit
    // to show.
    QTest::newRow("setting path") << texts::errorSettingPath(QStringLiteral("/nothere"))
                                  << "Error setting path: \"/nothere\"";
    QTest::newRow("setting path, odd") << texts::errorSettingPath(odd) << "Error setting path: \"a?b?c\"";
    QTest::newRow("invalid name") << texts::invalidFileName(QStringLiteral("x.txt"))
                                  << "Invalid file name - x.txt";
    QTest::newRow("invalid name, odd") << texts::invalidFileName(odd) << "Invalid file name - a?b?c";
    QTest::newRow("replace") << texts::replaceExistingFile() << "Заменить существующий файл?";
    QTest::newRow("saving title") << texts::savingFileTitle() << "Сохранение файла";
    QTest::newRow("save dialog failed") << texts::saveDialogFailed()
                                        << "Окно сохранения файла закрылось с ошибкой, файл не сохранён";

    // Captions.
    QTest::newRow("mainWindowTitle") << texts::mainWindowTitle() << "Tabulo (Ferlanda)";
    QTest::newRow("settingsBox") << texts::settingsBox() << "Настройка:";
    QTest::newRow("cutBox") << texts::cutBox() << "Cut:";
    QTest::newRow("cutExtensions") << texts::cutExtensions() << "Обрезать расширения:";
    QTest::newRow("runBox") << texts::runBox() << "Запуск:";
    QTest::newRow("clearResults") << texts::clearResults() << "Очищать результаты";
    QTest::newRow("goButton") << texts::goButton() << "Готово";
    // aboutSubfolders() and aboutPsSpoken() quote this caption word for word, so renaming it means
    // changing their rows too.
    QTest::newRow("subfolders") << texts::subfolders() << "Просматривать поддиректории";
    QTest::newRow("subfoldersTip") << texts::subfoldersTip() << "Пока не работает :(";
    QTest::newRow("addSize") << texts::addSize() << "Добавить размер";
    QTest::newRow("resultsBox") << texts::resultsBox() << "Результаты:";
    QTest::newRow("saveButton") << texts::saveButton() << "Сохранить";
    QTest::newRow("clearButton") << texts::clearButton() << "Очистить";
    QTest::newRow("goToPathName") << texts::goToPathName() << "Перейти к введённому пути";
    QTest::newRow("applyPathName") << texts::applyPathName() << "Применить введённый путь";
    QTest::newRow("aboutName") << texts::aboutName() << "О программе";
    QTest::newRow("foldersName") << texts::foldersName() << "Папки";
    QTest::newRow("filesName") << texts::filesName() << "Файлы";
    QTest::newRow("pathName") << texts::pathName() << "Путь";
    QTest::newRow("maskName") << texts::maskName() << "Маска";
    QTest::newRow("cutListName") << texts::cutListName() << "Обрезаемые расширения";
    // Differs from resultsBox() by the missing colon alone; the two are separate texts and have to
    // be kept in step by hand.
    QTest::newRow("resultsName") << texts::resultsName() << "Результаты";
    QTest::newRow("jobProgressName") << texts::jobProgressName() << "Ход работы";
    QTest::newRow("jobStopHint") << texts::jobStopHint() << "Остановить: Esc";
    // In Qt the "&" marks the next letter as the entry's access key and is not itself drawn, so it
    // is part of what the row checks.
    QTest::newRow("undoAction") << texts::undoAction() << "&Отменить действие";
    QTest::newRow("redoAction") << texts::redoAction() << "&Повторить действие";
    QTest::newRow("cutAction") << texts::cutAction() << "&Вырезать";
    QTest::newRow("copyAction") << texts::copyAction() << "&Копировать";
    // The mark stands before the second letter because cutAction() already uses "В". Two entries
    // of one menu with the same letter would no longer be chosen by a single key press.
    QTest::newRow("pasteAction") << texts::pasteAction() << "В&ставить";
    QTest::newRow("deleteAction") << texts::deleteAction() << "Удалить";
    QTest::newRow("selectAllAction") << texts::selectAllAction() << "Выделить всё";
    QTest::newRow("computerNode") << texts::computerNode() << "Компьютер";
    QTest::newRow("openInFileManager") << texts::openInFileManager() << "Открыть в файловом менеджере";
    QTest::newRow("copyPath") << texts::copyPath() << "Копировать путь";
    QTest::newRow("renameAction") << texts::renameAction() << "Переименовать";
    QTest::newRow("aboutAuthorSpoken") << texts::aboutAuthorSpoken(QStringLiteral("Ferlanda"))
                                       << "Автор программы: Ferlanda";
    // The same words as aboutPs() and aboutSubfolders() joined by one space. A change to either of
    // those rows calls for the same change here.
    QTest::newRow("aboutPsSpoken") << texts::aboutPsSpoken()
                                   << "З.Ы.: \"Просматривать поддиректории\" пока не работает :)";
    QTest::newRow("renameEditor") << texts::renameEditor(QStringLiteral("Отчёты")) << "Переименовать «Отчёты»";
    // A folder or file name can hold a line break as well, so the name inside the quotation marks
    // goes through the same replacement as in the error messages.
    QTest::newRow("renameEditor, odd") << texts::renameEditor(odd) << "Переименовать «a?b?c»";
    QTest::newRow("refreshAction") << texts::refreshAction() << "Обновить";
    QTest::newRow("localDiskName") << texts::localDiskName() << "Локальный диск";
    QTest::newRow("removableDiskName") << texts::removableDiskName() << "Съёмный диск";
    QTest::newRow("cdDriveName") << texts::cdDriveName() << "CD-дисковод";
    QTest::newRow("networkDriveName") << texts::networkDriveName() << "Сетевой диск";
    QTest::newRow("ramDiskName") << texts::ramDiskName() << "RAM-диск";
    QTest::newRow("diskName") << texts::diskName() << "Диск";
    QTest::newRow("desktopNodeFallback") << texts::desktopNodeFallback() << "Рабочий стол";
    QTest::newRow("aboutTitle") << texts::aboutTitle() << "About";
    // The version is written out in full, so this row fails at each change of the number until it
    // is updated.
    QTest::newRow("aboutVersion") << texts::aboutVersion() << "Программа Tabulo, версия 1.01.";
    QTest::newRow("aboutWriteToUs") << texts::aboutWriteToUs() << "Пишите о пойманых багах и просто пожелания!";
    QTest::newRow("aboutPs") << texts::aboutPs() << "З.Ы.:";
    QTest::newRow("aboutSubfolders") << texts::aboutSubfolders() << "\"Просматривать поддиректории\" пока не работает :)";
    QTest::newRow("closeButton") << texts::closeButton() << "Закрыть";
    QTest::newRow("commandLineDescription") << texts::commandLineDescription() << "Turns a folder's contents into a plain text list of file names.";
    QTest::newRow("usageLine") << texts::usageLine() << "Usage: tabulo [options] [PATH]";
    QTest::newRow("pathArgument") << texts::pathArgument()
                                  << "A folder to show, or a file to select in its folder, as if typed into the path field.";
    QTest::newRow("onlyOnePath") << texts::onlyOnePath() << "Only one PATH can be given.";
    QTest::newRow("helpOption") << texts::helpOption() << "Show this help and exit.";
    QTest::newRow("versionOption") << texts::versionOption() << "Show the version and exit.";
    // From here on each text begins with "tabulo: ", the way command-line programs mark whose
    // message it is.
    QTest::newRow("noDisplay") << texts::noDisplay() << "tabulo: no display to show the window on: DISPLAY is not set";
    QTest::newRow("displayUnreachable") << texts::displayUnreachable(QStringLiteral(":5"))
                                        << "tabulo: cannot connect to the display \":5\"";
    // The display's name comes from outside the program, so a line break in it must not split the
    // message into two lines.
    QTest::newRow("displayUnreachable, odd") << texts::displayUnreachable(odd)
                                             << "tabulo: cannot connect to the display \"a?b?c\"";
    QTest::newRow("windowSystemFailed") << texts::windowSystemFailed(QStringLiteral("eglfs"))
                                        << "tabulo: the window system \"eglfs\" cannot start";
    // The address stands without quotation marks, unlike the display and the window system above,
    // and its slashes and colon are kept.
    QTest::newRow("busSilent") << texts::busSilent(QStringLiteral("unix:path=/run/user/0/bus"))
                               << "tabulo: the bus at unix:path=/run/user/0/bus does not answer; going on without it";
}

// Runs once for each row, so one wrong text does not hide the others. The comparison is exact:
// case, spaces, punctuation and "&" all count.
void TestTexts::wording()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

// No QGuiApplication is made, so the functions in texts have to work without one. That also lets
// the messages about a missing display be checked where there is none.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
