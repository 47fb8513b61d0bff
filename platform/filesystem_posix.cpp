// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filesystem.h"

#include "platform/entrylookup.h"
#include "core/error.h"
#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/remotefs_p.h"
#include "texts/texts.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tabulo::platform {

using core::Error;
using core::fromNative;
using core::joinPath;
using core::matchesMask;
using core::toNative;

namespace {

struct CloseDir
{
    void operator()(DIR *d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

} // namespace

void eachEntry(const QString &dir, EntryKind kind, const std::function<bool(QByteArrayView nativeName)> &each)
{
    // Closed however the walk ends, a throwing callback included.
    const Dir d(::opendir(toNative(dir).constData()));
    if (!d)
        return;
    const EntryInfo::Type type = kind == EntryKind::Folder ? EntryInfo::Type::Folder : EntryInfo::Type::File;
    const unsigned char listed = kind == EntryKind::Folder ? DT_DIR : DT_REG;
    // Links, and entries whose type the file system does not tell, are
    // looked up together, many at a time; the others need no lookup.
    std::optional<EntryLookup> lookup;
    QByteArray pending;
    std::vector<std::uint32_t> starts;
    bool going = true;
    const auto lookUpPending = [&] {
        if (starts.empty())
            return;
        if (!lookup)
            lookup.emplace(dir, EntryLookup::Wanted::Types);
        std::vector<bool> wanted(starts.size());
        lookup->lookUp(
            starts.size(), [&](std::size_t i) { return pending.constData() + starts[i]; },
            [&](std::size_t i, const EntryInfo &info) { wanted[i] = info.type == type; });
        for (std::size_t i = 0; i < starts.size() && going; ++i) {
            if (wanted[i])
                going = each(QByteArrayView(pending.constData() + starts[i]));
        }
        pending.truncate(0);
        starts.clear();
    };
    while (going) {
        errno = 0;
        const dirent *e = ::readdir(d.get());
        if (!e) {
            // The end, or a read that broke off (a disk error, a server
            // gone): no whole folder then.
            if (errno != 0)
                throw Error(texts::cannotReadFolder(dir));
            break;
        }
        if (kind == EntryKind::Any) {
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                going = each(QByteArrayView(e->d_name));
            continue;
        }
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            starts.push_back(std::uint32_t(pending.size()));
            pending.append(e->d_name, qsizetype(std::strlen(e->d_name)) + 1);
            if (starts.size() == EntryLookup::BatchSize)
                lookUpPending();
        } else if (e->d_type == listed) {
            going = each(QByteArrayView(e->d_name));
        }
    }
    if (going)
        lookUpPending();
}

FileSizeReader::FileSizeReader(const QString &dir)
    : m_dir(dir)
    , m_fd(::open(toNative(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    // A file system that keeps attributes for a while is asked for the
    // size the file has now.
    , m_sync(isOnRemoteFileSystem(m_fd) ? AT_STATX_FORCE_SYNC : 0)
{
}

FileSizeReader::~FileSizeReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

quint64 FileSizeReader::fileSize(QByteArrayView nativeName) const
{
    const auto fail = [&] { return Error(texts::cannotOpenFile(m_dir, nativeName)); };
    // A NUL would cut the name short and name another file.
    if (nativeName.isEmpty() || nativeName.contains('\0'))
        throw fail();
    // The system wants the name NUL-terminated, which a view need not be;
    // every name a folder can hold fits here.
    char buffer[NAME_MAX + 1];
    QByteArray longer;
    const char *z = buffer;
    if (std::size_t(nativeName.size()) < sizeof buffer) {
        std::memcpy(buffer, nativeName.data(), std::size_t(nativeName.size()));
        buffer[nativeName.size()] = '\0';
    } else {
        longer = nativeName.toByteArray();
        z = longer.constData();
    }
#if defined(STATX_SIZE)
    // statx asked for type and size only is a sixth faster than fstatat,
    // which counts in a run over a million files.
    struct statx st;
    if (m_fd < 0 || ::statx(m_fd, z, m_sync, STATX_TYPE | STATX_SIZE, &st) != 0 || S_ISDIR(st.stx_mode))
        throw fail();
    return quint64(st.stx_size);
#else
    struct stat st;
    if (m_fd < 0 || ::fstatat(m_fd, z, &st, 0) != 0 || S_ISDIR(st.st_mode))
        throw fail();
    return quint64(st.st_size);
#endif
}

bool isExistingFile(const QString &path, DanglingLinks dangling)
{
    const QByteArray native = toNative(path);
    struct stat st;
    if (::stat(native.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    return dangling == DanglingLinks::AreFiles && ::lstat(native.constData(), &st) == 0;
}

bool isExistingFolder(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(toNative(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray folderIdentity(const QString &path)
{
#ifdef STATX_BTIME
    struct statx st;
    if (path.isEmpty() || ::statx(AT_FDCWD, toNative(path).constData(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0
        || !S_ISDIR(st.stx_mode))
        return {};
    QByteArray id = QByteArray::number(st.stx_dev_major) + ':' + QByteArray::number(st.stx_dev_minor) + ':'
        + QByteArray::number(quint64(st.stx_ino));
    if (st.stx_mask & STATX_BTIME)
        id += ':' + QByteArray::number(qint64(st.stx_btime.tv_sec)) + '.' + QByteArray::number(st.stx_btime.tv_nsec);
    return id;
#else
    struct stat st;
    if (path.isEmpty() || ::stat(toNative(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
#endif
}

QString currentDirectory()
{
    if (char *cwd = ::getcwd(nullptr, 0)) {
        const QString path = fromNative(QByteArray(cwd));
        ::free(cwd);
        return path;
    }
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString driveCurrentFolder(QChar)
{
    return {}; // no drives
}

bool setCurrentDirectory(const QString &path)
{
    return !path.isEmpty() && ::chdir(toNative(path).constData()) == 0;
}

QString enterableFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(toNative(path).constData(), nullptr), &std::free);
    struct stat st;
    // Entering takes search permission, as chdir would ask.
    if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)
        || ::faccessat(AT_FDCWD, real.get(), X_OK, AT_EACCESS) != 0)
        return {};
    return fromNative(QByteArray(real.get()));
}

bool isListedFile(const QString &dir, const QString &name, const QStringList &patterns)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || !matchesMask(name, patterns))
        return false;
    struct stat st;
    return ::stat(toNative(joinPath(dir, name)).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool mayHoldFolders(const QString &dir)
{
    // The file systems whose link count of a folder is 2 plus its subfolders.
    constexpr long Ext = 0xEF53, Xfs = 0x58465342, Tmpfs = 0x01021994;
    const QByteArray path = toNative(dir);
    struct statfs fsInfo;
    if (::statfs(path.constData(), &fsInfo) != 0)
        return true;
    const long type = long(fsInfo.f_type);
    if (type != Ext && type != Xfs && type != Tmpfs)
        return true;
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink != 2)
        return true;
    // The link count leaves out links to folders, which the tree lists: a
    // link counts as a folder until it is read. Past a few thousand entries
    // the look costs more than an arrow too many.
    const auto close = [](DIR *opened) { ::closedir(opened); };
    const std::unique_ptr<DIR, decltype(close)> d(::opendir(path.constData()), close);
    if (!d)
        return true;
    int looked = 0;
    while (const dirent *e = ::readdir(d.get())) {
        if (e->d_name[0] != '.' && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN || ++looked > 4096))
            return true;
    }
    return false;
}

QByteArray folderStamp(const QString &dir)
{
    // An entry made, removed or renamed changes the folder's times; a
    // network file system is made to ask its server for them.
    struct statx st;
    if (::statx(AT_FDCWD, toNative(dir).constData(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &st) != 0)
        return QByteArrayLiteral("gone");
    QByteArray seen;
    for (const qint64 n : {qint64(st.stx_dev_major), qint64(st.stx_dev_minor), qint64(st.stx_ino),
                           qint64(st.stx_nlink), qint64(st.stx_size), qint64(st.stx_mtime.tv_sec),
                           qint64(st.stx_mtime.tv_nsec), qint64(st.stx_ctime.tv_sec), qint64(st.stx_ctime.tv_nsec)})
        seen += QByteArray::number(n) + ' ';
    return seen;
}

bool isListedFolder(const QString &dir, const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('.') || name.contains('/'))
        return false;
    return isExistingFolder(dir + u'/' + fromNative(name));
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
        || newName.contains(QChar(0)))
        throw refused();
    const QString target = folder.left(cut + 1) + newName;
    const QByteArray from = toNative(folder);
    const QByteArray to = toNative(target);
    struct stat st;
    if (::stat(from.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || ::lstat(from.constData(), &st) != 0)
        throw refused(); // gone, or no longer a folder
    // rename() would replace an empty folder or a file of that name: the
    // target must be free, and no other program may take it in between.
    int rc = -1;
#ifdef RENAME_NOREPLACE
    rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && errno != EINVAL && errno != ENOSYS && errno != EEXIST)
        throw refused();
#endif
    if (rc != 0) {
        // No atomic way on this file system, or the name is taken: go on
        // only when it is free or names this same folder in another letter
        // case (a file system that ignores case).
        struct stat taken;
        const bool free = ::lstat(to.constData(), &taken) != 0 && errno == ENOENT;
        const bool same = !free && taken.st_dev == st.st_dev && taken.st_ino == st.st_ino;
        if (!(free || same) || ::rename(from.constData(), to.constData()) != 0)
            throw refused();
    }
    return target;
}

} // namespace tabulo::platform
