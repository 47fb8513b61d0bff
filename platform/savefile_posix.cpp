// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savefile.h"

#include "core/names.h"
#include "core/paths.h"
#include "platform/savefile_p.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <chrono>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tabulo::platform {

namespace {

using save::cannotCreate;
using save::writeFailed;

// A file descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd &operator=(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        return *this;
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    // Closes now and tells whether the close went well.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        // After EINTR Linux has closed the descriptor, and the data was synced before.
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

// Where the bytes go: the file that target names once every link is followed.
struct Place
{
    QByteArray dir;  // its folder
    QByteArray name; // its name there
    bool throughLink = false;
    bool exists = false;
    struct stat st = {}; // the file, when it exists

    QByteArray path() const { return core::joinPath(dir, name); }
};

// The folder of a path to be opened: "." for a bare name.
QByteArray openableFolderOf(const QByteArray &path)
{
    const QByteArray folder = core::folderOf(path);
    return folder.isEmpty() ? QByteArray(".") : folder;
}

// The kernel's protected-symlinks rule, kept whatever the machine's setting
// says: in a sticky folder that everyone may write, a link is followed only
// for its owner or the folder's. Anyone else's link there may have been
// planted to make this save overwrite a file its owner never meant to give.
bool isPlantedLink(const QByteArray &link, const struct stat &linkStat)
{
    struct stat folder = {};
    if (::stat(openableFolderOf(link).constData(), &folder) != 0)
        return true;
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && linkStat.st_uid != ::geteuid()
        && linkStat.st_uid != folder.st_uid;
}

Place locate(const QString &target)
{
    const QByteArray native = core::toNative(target);
    Place place;
    QByteArray path = native;
    for (int hops = 0;; ++hops) {
        struct stat st = {};
        if (::lstat(path.constData(), &st) != 0) {
            // A missing file is made; a missing folder on the way is not.
            if (errno != ENOENT)
                cannotCreate(target);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode))
                cannotCreate(target); // a folder, a device, a fifo: not ours to replace
            place.exists = true;
            place.st = st;
            break;
        }
        if (hops == 40 || isPlantedLink(path, st)) // 40: the kernel's own limit
            cannotCreate(target);
        place.throughLink = true;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
        if (n <= 0 || size_t(n) == sizeof buf)
            cannotCreate(target);
        const QByteArray to(buf, n);
        path = to.startsWith('/') ? to : path.left(path.lastIndexOf('/') + 1) + to;
    }
    place.dir = openableFolderOf(path);
    place.name = core::fileNameOf(path);
    if (place.name.isEmpty() || place.name == "." || place.name == "..")
        cannotCreate(target);
    if (place.throughLink) {
        // The links were read by us; opening through them is the kernel's
        // word. Both must name the same file (or, for a new one, none).
        struct stat seen = {};
        const bool found = ::stat(native.constData(), &seen) == 0;
        if (found != place.exists
            || (found && (seen.st_dev != place.st.st_dev || seen.st_ino != place.st.st_ino)))
            cannotCreate(target);
    }
    return place;
}

// Whether the file is mounted over its name (a file bind-mounted there, as
// containers do with files of /etc).
bool isMountPoint(const Place &place)
{
    struct statx file = {};
    struct statx dir = {};
    return ::statx(AT_FDCWD, place.path().constData(), 0, STATX_MNT_ID, &file) == 0
        && ::statx(AT_FDCWD, place.dir.constData(), 0, STATX_MNT_ID, &dir) == 0
        && (file.stx_mask & dir.stx_mask & STATX_MNT_ID) && file.stx_mnt_id != dir.stx_mnt_id;
}

bool isWritable(const Place &place)
{
    // Root may write anything, but a file without a single write bit was
    // meant to be kept: it counts as read-only for everyone.
    return (place.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
        && ::faccessat(AT_FDCWD, place.path().constData(), W_OK, AT_EACCESS) == 0;
}

// Moves size bytes in pieces through io(done, piece), which gives what it
// moved, going on after short transfers and interruptions; done counts the
// bytes moved.
template<typename Io>
bool moveAll(qsizetype size, qsizetype &done, const Io &io)
{
    done = 0;
    while (done < size) {
        const ssize_t n = io(done, size_t(std::min<qsizetype>(size - done, qsizetype(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    return moveAll(bytes.size(), done,
                   [&](qsizetype at, size_t piece) { return ::write(fd, bytes.constData() + at, piece); });
}

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// A hidden name beside name that says what it is: ".NAME.tabulo-save-XXXXXX",
// NAME cut on a character boundary so that the whole fits in NAME_MAX.
QByteArray temporaryName(const QByteArray &name)
{
    const auto cutsWell = [](const QByteArray &n, qsizetype at) { return (uchar(n[at]) & 0xC0) != 0x80; };
    return save::hiddenNameBeside(name, QByteArray(".tabulo-save-"), NAME_MAX, cutsWell);
}

// A named temporary file in a folder, removed when this goes out of scope
// unless it has been renamed into place.
struct TemporaryName
{
    int dir;
    QByteArray name;
    ~TemporaryName()
    {
        if (!name.isEmpty())
            ::unlinkat(dir, name.constData(), 0);
    }
};

enum class Replaced { Done, NotAllowed };

// Whether another program holds a lock on the old file: a flock, or a
// record lock (fcntl, lockf) anywhere in it. A rename would pull the file
// from under it; in place, the save waits for the lock instead.
bool isLockedByOther(int old)
{
    for (;;) {
        if (::flock(old, LOCK_EX | LOCK_NB) == 0) {
            ::flock(old, LOCK_UN);
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return true;
        break; // a file system without flock
    }
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(old, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// The names and values of a file's extended attributes; false when they
// cannot all be read (a file that may be written but not read).
bool readAttributes(int fd, std::vector<std::pair<QByteArray, QByteArray>> &attributes)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP; // a file system that keeps none
        names.resize(size);
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got >= 0) {
            names.resize(got);
            break;
        }
        if (errno != ERANGE) // grown meanwhile: asked again
            return false;
    }
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
            if (size < 0 && errno == ENODATA)
                break; // gone meanwhile
            if (size < 0)
                return false;
            value.resize(size);
            const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
            if (got >= 0) {
                value.resize(got);
                attributes.push_back({name, value});
                break;
            }
            if (errno != ERANGE)
                return false;
        }
    }
    return true;
}

constexpr char accessAcl[] = "system.posix_acl_access";

bool setAttribute(int fd, const QByteArray &name, const QByteArray &value)
{
    // Already there as it should be (a label the system gave the new file).
    QByteArray now(value.size() + 1, '\0');
    const ssize_t got = ::fgetxattr(fd, name.constData(), now.data(), size_t(now.size()));
    if (got == value.size() && now.first(got) == value)
        return true;
    return ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) == 0;
}

// Gives the new file everything of the old one that decides who may do
// what with it: owner and group, extended attributes (security labels and
// file capabilities where the process may set them), mode and ACL. False
// where any of it cannot be carried: the old file is then written in place.
bool carryOver(int made, int old, const struct stat &st)
{
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    if (!readAttributes(old, attributes))
        return false;
    struct stat now = {};
    if (::fstat(made, &now) != 0)
        return false;
    // Where the user may not give it (another's file, a group the user is
    // not in, an id a user namespace does not map), the new file would
    // change hands.
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid)
        && ::fchown(made, now.st_uid != st.st_uid ? st.st_uid : uid_t(-1),
                    now.st_gid != st.st_gid ? st.st_gid : gid_t(-1)) != 0)
        return false;
    const QByteArray *acl = nullptr;
    for (const auto &[name, value] : attributes) {
        if (name == accessAcl)
            acl = &value;
        else if (!setAttribute(made, name, value))
            return false;
    }
    // After fchown, which clears set-id bits; the ACL last, as it sets the
    // group bits of the mode to its mask.
    const mode_t mode = st.st_mode & 07777;
    if (::fchmod(made, mode) != 0) {
        // A file system that keeps no permissions (FUSE vfat): the file it
        // made is fine as long as it is open to no one the old one was closed to.
        return ::fstat(made, &now) == 0 && (now.st_mode & 07777 & ~mode) == 0 && !acl;
    }
    if (acl) {
        if (!setAttribute(made, accessAcl, *acl))
            return false;
    } else if (::fremovexattr(made, accessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return false; // the folder's default ACL, which the old file did not have
    }
    // The set-group-id bit is dropped silently for a group the user is not in.
    return ::fstat(made, &now) == 0 && (now.st_mode & 07777) == mode;
}

// The new file, open for writing: unnamed where the file system has such
// files and /proc can name it later, else under a hidden name of its own.
struct NewFile
{
    Fd fd;
    bool unnamed = false;
    int error = 0; // why it could not be made
};

void makeNewFile(int dir, const Place &place, bool namedTemporary, TemporaryName &temporary, NewFile &made)
{
    // Only ours until everything is carried over; a new file the usual way.
    const mode_t mode = place.exists ? 0600 : 0666;
    made.unnamed = !namedTemporary && ::access("/proc/self/fd", X_OK) == 0;
    if (made.unnamed) {
        made.fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        made.error = errno;
        if (!made.fd && (made.error == EOPNOTSUPP || made.error == EISDIR || made.error == EINVAL))
            made.unnamed = false; // a file system without unnamed files
    }
    if (made.unnamed)
        return;
    for (int tries = 0; tries < 100 && !made.fd; ++tries) {
        const QByteArray name = temporaryName(place.name);
        made.fd = ::openat(dir, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
        made.error = errno;
        if (made.fd)
            temporary.name = name;
        else if (made.error != EEXIST)
            break;
    }
}

// Gives the unnamed file a hidden name, which the rename then takes.
void nameUnnamed(const QString &target, const Place &place, const NewFile &made, TemporaryName &temporary)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(made.fd.get());
    for (int tries = 0; tries < 100 && temporary.name.isEmpty(); ++tries) {
        const QByteArray name = temporaryName(place.name);
        if (::linkat(AT_FDCWD, self.constData(), temporary.dir, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            temporary.name = name;
        else if (errno != EEXIST)
            break;
    }
    if (temporary.name.isEmpty()) {
        if (isDiskFull(errno))
            writeFailed();
        cannotCreate(target);
    }
}

// The atomic road. NotAllowed (before anything was changed) where the folder
// takes no new file, the old one may not be replaced or the new one cannot
// carry all it had, or another program holds a lock on it; the old file
// itself may then still be written in place.
Replaced replaceAtomically(const QString &target, const Place &place, const QByteArray &bytes,
                           bool namedTemporary)
{
    // Refusals that leave the old file itself writable: the folder is
    // closed, it holds no free inode for a new file, or the target is a
    // mount point (a file bind-mounted there) that no rename may replace.
    const auto notAllowed = [&](int error) {
        if (place.exists
            && (error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT || error == EBUSY))
            return Replaced::NotAllowed;
        cannotCreate(target);
    };
    Fd old;
    if (place.exists) {
        // O_NONBLOCK: a fifo put there since cannot hold the save up.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        old = ::openat(AT_FDCWD, place.path().constData(), flags | O_RDONLY);
        if (!old)
            old = ::openat(AT_FDCWD, place.path().constData(), flags | O_WRONLY);
        struct stat st = {};
        if (!old || ::fstat(old.get(), &st) != 0 || st.st_dev != place.st.st_dev || st.st_ino != place.st.st_ino
            || isLockedByOther(old.get()))
            return Replaced::NotAllowed;
    }
    Fd dir(::open(place.dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return notAllowed(errno);
    TemporaryName temporary{dir.get(), {}};
    NewFile made;
    makeNewFile(dir.get(), place, namedTemporary, temporary, made);
    if (!made.fd)
        return notAllowed(made.error);
    // Carried over after the write, which would take file capabilities and
    // set-id bits off again.
    if (!writeAll(made.fd.get(), bytes))
        writeFailed();
    if (place.exists && !carryOver(made.fd.get(), old.get(), place.st))
        return Replaced::NotAllowed;
    if (::fsync(made.fd.get()) != 0)
        writeFailed();
    if (made.unnamed)
        nameUnnamed(target, place, made, temporary);
    if (!made.fd.close())
        writeFailed();
    if (::renameat(dir.get(), temporary.name.constData(), dir.get(), place.name.constData()) != 0) {
        const int error = errno;
        // A full disk may still take the text in the old file's own room.
        if (isDiskFull(error) && !(place.exists && (error == ENOSPC || error == EDQUOT)))
            writeFailed();
        return notAllowed(error); // the temporary name goes with it
    }
    temporary.name.clear();
    // The rename is only on disk once its folder is.
    if (::fsync(dir.get()) != 0)
        writeFailed();
    return Replaced::Done;
}

// Writes all bytes at offset; done counts those that reached the file.
bool writeAllAt(int fd, QByteArrayView bytes, off_t offset, qsizetype &done)
{
    return moveAll(bytes.size(), done, [&](qsizetype at, size_t piece) {
        return ::pwrite(fd, bytes.data() + at, piece, offset + off_t(at));
    });
}

// Reads the whole of a file into bytes; false when it cannot be read or held.
bool readAll(int fd, off_t size, QByteArray &bytes)
{
    try {
        bytes.resize(qsizetype(size));
    } catch (const std::bad_alloc &) {
        return false;
    }
    qsizetype done = 0;
    return moveAll(bytes.size(), done,
                   [&](qsizetype at, size_t piece) { return ::pread(fd, bytes.data() + at, piece, off_t(at)); });
}

// Another save of this file, by another instance, takes about a second at
// most; a lock held longer is another program's, which has the file open.
constexpr auto lockWait = std::chrono::seconds(3);

// Takes a lock of one kind; false while another holds it. A file system
// that has no locks of that kind (some FUSE ones) counts as taken.
bool takeFlock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno != EWOULDBLOCK;
    }
    return true;
}

bool takeRecordLock(int fd)
{
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR)
            return errno != EAGAIN && errno != EACCES;
    }
    return true;
}

// Holds the file's locks for the whole write, so that two saves onto it
// come one after the other and the last one wins whole, and a program
// that locked the file (with flock or fcntl) is waited for.
bool lockForWriting(int fd)
{
    const auto until = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        if (takeFlock(fd)) {
            if (takeRecordLock(fd))
                return true;
            ::flock(fd, LOCK_UN);
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The in-place road: the file itself, overwritten and cut to the new length,
// under a lock. Its old bytes are kept aside first and put back on any
// failure, as editors that write in place do; only a save killed halfway
// can leave the file mixed.
void writeInPlace(const QString &target, const Place &place, const QByteArray &bytes)
{
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK; // a fifo put there since cannot block
    if (!place.throughLink)
        flags |= O_NOFOLLOW; // nor can a link put there since lead elsewhere
    const QByteArray native = core::toNative(target);
    Fd file(::open(native.constData(), flags | O_RDWR));
    // A file that may be written but not read has nothing to keep aside.
    const bool readable = bool(file);
    if (!file && errno == EACCES)
        file = ::open(native.constData(), flags | O_WRONLY);
    struct stat st = {};
    if (!file || ::fstat(file.get(), &st) != 0 || st.st_dev != place.st.st_dev
        || st.st_ino != place.st.st_ino || !lockForWriting(file.get()))
        cannotCreate(target);
    // Taken under the lock: another save may have changed the file meanwhile.
    QByteArray old;
    if (::fstat(file.get(), &st) != 0 || (readable && !readAll(file.get(), st.st_size, old)))
        cannotCreate(target);

    qsizetype written = 0;
    const bool cut = writeAllAt(file.get(), bytes, 0, written) && ::ftruncate(file.get(), off_t(bytes.size())) == 0;
    if (cut && ::fsync(file.get()) == 0) {
        if (!file.close())
            writeFailed();
        return;
    }
    if (readable) {
        // Back go the bytes overwritten and those cut off behind the new end.
        const qsizetype head = std::min(written, old.size());
        const qsizetype tail = cut ? std::min(bytes.size(), old.size()) : old.size();
        qsizetype done = 0;
        if (writeAllAt(file.get(), QByteArrayView(old).first(head), 0, done)
            && writeAllAt(file.get(), QByteArrayView(old).sliced(tail), off_t(tail), done)
            && ::ftruncate(file.get(), st.st_size) == 0)
            ::fsync(file.get());
    }
    writeFailed();
}

// Whether the file is marked to be kept as it is (chattr +i) or only ever
// added to (chattr +a); neither road may change it.
bool isImmutableOrAppendOnly(const Place &place)
{
    struct statx file = {};
    constexpr auto kept = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    return ::statx(AT_FDCWD, place.path().constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &file) == 0
        && (file.stx_attributes & file.stx_attributes_mask & kept) != 0;
}

} // namespace

void saveFile(const QString &target, const QByteArray &bytes, bool namedTemporary)
{
    const Place place = locate(target);
    if (place.exists && (!isWritable(place) || isImmutableOrAppendOnly(place)))
        cannotCreate(target);
    // A rename would leave the file's other names with the old text, and
    // none can replace a mount point.
    if (place.exists && (place.st.st_nlink > 1 || isMountPoint(place))) {
        writeInPlace(target, place, bytes);
        return;
    }
    if (replaceAtomically(target, place, bytes, namedTemporary) == Replaced::NotAllowed)
        writeInPlace(target, place, bytes);
}

} // namespace tabulo::platform
