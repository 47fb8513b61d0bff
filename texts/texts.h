#pragma once

#include "platform/names.h"

#include <QByteArrayView>
#include <QDir>
#include <QString>

// Every message the program shows in its boxes, one function each. A path
// or name in a message is always shown through displayName, so that no
// message can break a line or reorder the box's text.
namespace tabulo::texts {

// The error box's title.
inline QString errorTitle() { return QStringLiteral("Tabulo"); }

inline QString cannotCreateFile(const QString &path)
{
    return QStringLiteral("Cannot create file %1").arg(platform::displayName(path));
}

inline QString streamWriteError() { return QStringLiteral("Stream write error"); }

// The file nativeName of folder dir, whose size cannot be read.
inline QString cannotOpenFile(const QString &dir, QByteArrayView nativeName)
{
    const QString shownDir = platform::displayName(QDir::toNativeSeparators(dir));
    const QString name = platform::displayName(nativeName);
    return QStringLiteral("Cannot open file %1")
        .arg(shownDir.endsWith(QDir::separator()) ? shownDir + name : shownDir + QDir::separator() + name);
}

inline QString renameFailed(const QString &newName)
{
    return QStringLiteral("Rename to %1 failed").arg(platform::displayName(newName));
}

inline QString errorSettingPath(const QString &typed)
{
    return QStringLiteral("Error setting path: \"%1\"").arg(platform::displayName(typed));
}

inline QString invalidFileName(const QString &typed)
{
    return QStringLiteral("Invalid file name - %1").arg(platform::displayName(typed));
}

// The question before a save replaces a file, and its box's title.
inline QString replaceExistingFile() { return QStringLiteral("Заменить существующий файл?"); }
inline QString savingFileTitle() { return QStringLiteral("Сохранение файла"); }

} // namespace tabulo::texts
