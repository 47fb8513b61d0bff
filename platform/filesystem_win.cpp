#include "platform/filesystem.h"

#include "platform/error.h"
#include "platform/names.h"
#include "texts/texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tabulo::platform {

void eachEntry(const QString &dir, EntryKind kind, const std::function<bool(QByteArrayView nativeName)> &each)
{
    // Without QDir::Hidden and QDir::System, hidden and system entries and
    // dangling links stay out.
    QDirIterator it(dir, (kind == EntryKind::Folder ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!each(toNative(it.fileName())))
            break;
    }
}

bool holdsMoreThan(const QString &folder, int limit)
{
    int seen = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (seen <= limit && it.hasNext()) {
        it.next();
        ++seen;
    }
    return seen > limit;
}

Folder::Folder(const QString &dir)
    : m_dir(dir)
{
}

Folder::~Folder() = default;

quint64 Folder::fileSize(QByteArrayView nativeName) const
{
    const auto fail = [&] { return Error(texts::cannotOpenFile(m_dir, nativeName)); };
    if (nativeName.isEmpty() || nativeName.contains('\0'))
        throw fail();
    const QFileInfo info(QDir(m_dir).filePath(fromNative(nativeName)));
    if (!info.exists() || info.isDir())
        throw fail();
    return quint64(info.size());
}

bool isExistingFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool isExistingFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QByteArray folderIdentity(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath().toUtf8() : QByteArray();
}

QString currentDirectory()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

bool setCurrentDirectory(const QString &path)
{
    return QDir::setCurrent(path);
}

bool isListedFolder(const QString &dir, const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('.') || name.contains('/'))
        return false;
    const QFileInfo info(QDir(dir), fromNative(name));
    return info.isDir() && !info.isHidden();
}

QString renameFolder(const QString &folder, const QString &newName)
{
    const auto refused = [&newName] { return Error(texts::renameFailed(newName)); };
    const qsizetype cut = folder.lastIndexOf(u'/');
    if (cut < 0 || cut == folder.size() - 1)
        throw refused(); // no parent to rename within, or the root itself
    if (QStringView(folder).sliced(cut + 1) == newName)
        return folder;
    if (newName.isEmpty() || newName == u"." || newName == u".." || newName.contains(u'/')
        || newName.contains(QChar(0)) || newName.contains(u'\\'))
        throw refused();
    const QString target = folder.left(cut + 1) + newName;
    const QFileInfo info(folder);
    const QFileInfo taken(target);
    if (!info.isDir() || (taken.exists() && taken.canonicalFilePath() != info.canonicalFilePath())
        || !QDir().rename(folder, target))
        throw refused();
    return target;
}

} // namespace tabulo::platform
