#include "listing/resultsfile.h"

#include "platform/error.h"

#include <QFileInfo>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tabulo::listing {

QString withTxt(const QString &path)
{
    qsizetype nameStart = path.lastIndexOf(u'/') + 1;
#if defined(Q_OS_WIN)
    nameStart = qMax(nameStart, path.lastIndexOf(u'\\') + 1);
#endif
    if (QStringView(path).sliced(nameStart).contains(u".txt", Qt::CaseInsensitive))
        return path;
    return path + QLatin1String(".txt");
}

QByteArray resultsFileBytes(const QString &paneText)
{
#ifdef Q_OS_UNIX
    // Qt's 8-bit encoding is always UTF-8 here, and toUtf8 is the faster road to it.
    return paneText.toUtf8();
#else
    return paneText.toLocal8Bit();
#endif
}

namespace {

[[noreturn]] void cannotCreate(const QString &target)
{
    throw Error(QStringLiteral("Cannot create file %1").arg(target));
}

struct Existing
{
    bool exists = false;
#if defined(Q_OS_UNIX)
    struct stat st = {};
#endif
};

// What target names now, through any symlinks. Throws when it is nothing a
// results file may replace.
Existing checkReplaceable(const QString &target)
{
    Existing existing;
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(target);
    if (::stat(native.constData(), &existing.st) != 0) {
        // A missing file is made; a missing folder or a link loop is not.
        if (errno == ENOENT)
            return existing;
        cannotCreate(target);
    }
    existing.exists = true;
    if (!S_ISREG(existing.st.st_mode))
        cannotCreate(target); // a folder, a device, a fifo: not ours to replace
    // Root may write anything, but a file without a single write bit was
    // meant to be kept: it counts as read-only for everyone.
    if ((existing.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
        || ::access(native.constData(), W_OK) != 0)
        cannotCreate(target);
#else
    const QFileInfo info(target);
    existing.exists = info.exists();
    if (existing.exists && (!info.isFile() || !info.isWritable()))
        cannotCreate(target);
#endif
    return existing;
}

} // namespace

void writeResultsFile(const QString &target, const QByteArray &bytes)
{
    const Existing existing = checkReplaceable(target);

    // QSaveFile follows symlinks to the file they name, so the link stays,
    // and gives the new file the old one's permissions.
    QSaveFile file(target);
    file.setDirectWriteFallback(false); // never write in place: that could lose the old bytes
    if (!file.open(QIODevice::WriteOnly))
        cannotCreate(target);
#if defined(Q_OS_UNIX)
    // Keep the owner of a file replaced by root. Where that is not allowed
    // the new file simply stays ours, which is no reason to fail the save.
    if (existing.exists && (existing.st.st_uid != ::geteuid() || existing.st.st_gid != ::getegid())
        && ::fchown(file.handle(), existing.st.st_uid, existing.st.st_gid) != 0) {
        // deliberately ignored, see above
    }
#endif
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw Error(QStringLiteral("Stream write error"));
    }
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            cannotCreate(target); // written, but it could not take the old file's place
        throw Error(QStringLiteral("Stream write error"));
    }
}

} // namespace tabulo::listing
