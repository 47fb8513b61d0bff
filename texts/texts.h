// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/names.h"

#include <QByteArrayView>
#include <QDir>
#include <QString>

// Every text the program shows, one function each: the messages of its
// boxes and the captions of its windows. A path or name in a message is
// always shown through displayName, so that no message can break a line or
// reorder the box's text.
namespace tabulo::texts {

// The error box's title.
inline QString errorTitle() { return QStringLiteral("Tabulo"); }

inline QString cannotCreateFile(const QString &path)
{
    return QStringLiteral("Cannot create file %1").arg(core::displayName(path));
}

inline QString streamWriteError() { return QStringLiteral("Stream write error"); }

// A handler that ran out of memory (std::bad_alloc), in the words of the
// platform's other errors above.
inline QString outOfMemory() { return QStringLiteral("Out of memory"); }

// A folder whose read failed partway (an input/output error, a server gone).
inline QString cannotReadFolder(const QString &path)
{
    return QStringLiteral("Cannot read folder %1").arg(core::displayName(QDir::toNativeSeparators(path)));
}

// The file nativeName of folder dir, whose size cannot be read.
inline QString cannotOpenFile(const QString &dir, QByteArrayView nativeName)
{
    const QString shownDir = core::displayName(QDir::toNativeSeparators(dir));
    const QString name = core::displayName(nativeName);
    return QStringLiteral("Cannot open file %1")
        .arg(shownDir.endsWith(QDir::separator()) ? shownDir + name : shownDir + QDir::separator() + name);
}

inline QString renameFailed(const QString &newName)
{
    return QStringLiteral("Rename to %1 failed").arg(core::displayName(newName));
}

inline QString errorSettingPath(const QString &typed)
{
    return QStringLiteral("Error setting path: \"%1\"").arg(core::displayName(typed));
}

inline QString invalidFileName(const QString &typed)
{
    return QStringLiteral("Invalid file name - %1").arg(core::displayName(typed));
}

// The question before a save replaces a file, and its box's title.
inline QString replaceExistingFile() { return QStringLiteral("Заменить существующий файл?"); }
inline QString savingFileTitle() { return QStringLiteral("Сохранение файла"); }
// The system's save dialog ended without an answer (it failed or died).
inline QString saveDialogFailed() { return QStringLiteral("Окно сохранения файла закрылось с ошибкой, файл не сохранён"); }

// The main window.
inline QString mainWindowTitle() { return QStringLiteral("Tabulo (Ferlanda)"); }
inline QString settingsBox() { return QStringLiteral("Настройка:"); }
inline QString cutBox() { return QStringLiteral("Cut:"); }
inline QString cutExtensions() { return QStringLiteral("Обрезать расширения:"); }
inline QString runBox() { return QStringLiteral("Запуск:"); }
inline QString clearResults() { return QStringLiteral("Очищать результаты"); }
inline QString goButton() { return QStringLiteral("Готово"); }
inline QString subfolders() { return QStringLiteral("Просматривать поддиректории"); }
inline QString subfoldersTip() { return QStringLiteral("Пока не работает :("); }
inline QString addSize() { return QStringLiteral("Добавить размер"); }
inline QString resultsBox() { return QStringLiteral("Результаты:"); }
inline QString saveButton() { return QStringLiteral("Сохранить"); }
inline QString clearButton() { return QStringLiteral("Очистить"); }
inline QString goToPathName() { return QStringLiteral("Перейти к введённому пути"); }
inline QString applyPathName() { return QStringLiteral("Применить введённый путь"); }
inline QString aboutName() { return QStringLiteral("О программе"); }
inline QString foldersName() { return QStringLiteral("Папки"); }
inline QString filesName() { return QStringLiteral("Файлы"); }
inline QString pathName() { return QStringLiteral("Путь"); }
inline QString maskName() { return QStringLiteral("Маска"); }
inline QString cutListName() { return QStringLiteral("Обрезаемые расширения"); }
inline QString resultsName() { return QStringLiteral("Результаты"); }
// The bar of a job under way, and how to stop it.
inline QString jobProgressName() { return QStringLiteral("Ход работы"); }
inline QString jobStopHint() { return QStringLiteral("Остановить: Esc"); }

// The results pane's menu.
inline QString undoAction() { return QStringLiteral("&Отменить действие"); }
inline QString redoAction() { return QStringLiteral("&Повторить действие"); }
inline QString cutAction() { return QStringLiteral("&Вырезать"); }
inline QString copyAction() { return QStringLiteral("&Копировать"); }
inline QString pasteAction() { return QStringLiteral("В&ставить"); }
inline QString deleteAction() { return QStringLiteral("Удалить"); }
inline QString selectAllAction() { return QStringLiteral("Выделить всё"); }

// The folder tree.
inline QString computerNode() { return QStringLiteral("Компьютер"); }
inline QString openInFileManager() { return QStringLiteral("Открыть в файловом менеджере"); }
inline QString copyPath() { return QStringLiteral("Копировать путь"); }
inline QString renameAction() { return QStringLiteral("Переименовать"); }
inline QString refreshAction() { return QStringLiteral("Обновить"); }
// The rename editor, named after the folder it renames.
inline QString renameEditor(const QString &folder)
{
    return QStringLiteral("Переименовать «%1»").arg(core::displayName(folder));
}

// The computer's drives where the system gives no name (Windows), by kind;
// the Desktop node where the shell names none.
inline QString localDiskName() { return QStringLiteral("Локальный диск"); }
inline QString removableDiskName() { return QStringLiteral("Съёмный диск"); }
inline QString cdDriveName() { return QStringLiteral("CD-дисковод"); }
inline QString networkDriveName() { return QStringLiteral("Сетевой диск"); }
inline QString ramDiskName() { return QStringLiteral("RAM-диск"); }
inline QString diskName() { return QStringLiteral("Диск"); }
inline QString desktopNodeFallback() { return QStringLiteral("Рабочий стол"); }

// The About dialog (its other lines are settings of the build).
inline QString aboutTitle() { return QStringLiteral("About"); }
inline QString aboutVersion() { return QStringLiteral("Программа Tabulo, версия 1.01."); }
inline QString aboutWriteToUs() { return QStringLiteral("Пишите о пойманых багах и просто пожелания!"); }
inline QString aboutPs() { return QStringLiteral("З.Ы.:"); }
inline QString aboutSubfolders() { return QStringLiteral("\"Просматривать поддиректории\" пока не работает :)"); }
inline QString closeButton() { return QStringLiteral("Закрыть"); }
// What a screen reader reads for the author line and the P.S.: Orca reads a
// dialog's labels of three words or more only.
inline QString aboutAuthorSpoken(const QString &author) { return QStringLiteral("Автор программы: %1").arg(author); }
inline QString aboutPsSpoken() { return aboutPs() + u' ' + aboutSubfolders(); }

// The command line.
inline QString commandLineDescription()
{
    return QStringLiteral("Turns a folder's contents into a plain text list of file names.");
}
inline QString usageLine() { return QStringLiteral("Usage: tabulo [options] [PATH]"); }
inline QString pathArgument()
{
    return QStringLiteral("A folder to show, or a file to select in its folder, as if typed into the path field.");
}
inline QString onlyOnePath() { return QStringLiteral("Only one PATH can be given."); }
inline QString helpOption() { return QStringLiteral("Show this help and exit."); }
inline QString versionOption() { return QStringLiteral("Show the version and exit."); }

// Standard error, when the window cannot open, or a bus is left out.
inline QString noDisplay() { return QStringLiteral("tabulo: no display to show the window on: DISPLAY is not set"); }
inline QString displayUnreachable(const QString &display)
{
    return QStringLiteral("tabulo: cannot connect to the display \"%1\"").arg(core::displayName(display));
}
inline QString windowSystemFailed(const QString &platform)
{
    return QStringLiteral("tabulo: the window system \"%1\" cannot start").arg(core::displayName(platform));
}
inline QString busSilent(const QString &address)
{
    return QStringLiteral("tabulo: the bus at %1 does not answer; going on without it").arg(core::displayName(address));
}
} // namespace tabulo::texts
