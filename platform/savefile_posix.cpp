#include "platform/savefile.h"

#include "core/error.h"
#include "core/names.h"
#include "core/paths.h"
#include "texts/texts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <chrono>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tabulo::platform {

namespace {

[[noreturn]] void cannotCreate(const QString &target)
{
    throw Error(texts::cannotCreateFile(target));
}

[[noreturn]] void writeFailed()
{
    throw Error(texts::streamWriteError());
}

} // namespace

namespace {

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

    QByteArray path() const { return joinPath(dir, name); }
};

// The folder of a path to be opened: "." for a bare name.
QByteArray openableFolderOf(const QByteArray &path)
{
    const QByteArray folder = folderOf(path);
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
    const QByteArray native = toNative(target);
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
    place.name = fileNameOf(path);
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
// NAME cut (on a character boundary) so that the whole fits in NAME_MAX.
QByteArray temporaryName(const QByteArray &name)
{
    static constexpr char tag[] = ".tabulo-save-";
    constexpr qsizetype suffix = 6;
    qsizetype keep = std::min(name.size(), qsizetype(NAME_MAX) - 1 - qsizetype(sizeof tag - 1) - suffix);
    while (keep > 0 && keep < name.size() && (uchar(name[keep]) & 0xC0) == 0x80)
        --keep;
    QByteArray out = '.' + name.left(keep) + tag;
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (qsizetype i = 0; i < suffix; ++i)
        out += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return out;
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

// The atomic road. NotAllowed (before anything was changed) where the folder
// takes no new file or the old one may not be replaced, but the old file
// itself may be written.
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
    Fd dir(::open(place.dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return notAllowed(errno);

    // The new file starts with the old one's permissions (or the usual ones
    // for a new file), so it is never readable by more people than before.
    const mode_t mode = place.exists ? (place.st.st_mode & 07777) : 0666;
    Fd file;
    int openError = 0;
    // An unnamed file vanishes by itself if the program dies before the
    // rename; it needs /proc to be given a name afterwards.
    bool unnamed = !namedTemporary && ::access("/proc/self/fd", X_OK) == 0;
    if (unnamed) {
        file = ::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        openError = errno;
        if (!file && (openError == EOPNOTSUPP || openError == EISDIR || openError == EINVAL))
            unnamed = false; // a file system without unnamed files
    }
    TemporaryName temporary{dir.get(), {}};
    if (!unnamed) {
        for (int tries = 0; tries < 100 && !file; ++tries) {
            const QByteArray name = temporaryName(place.name);
            file = ::openat(dir.get(), name.constData(),
                            O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
            openError = errno;
            if (file)
                temporary.name = name;
            else if (openError != EEXIST)
                break;
        }
    }
    if (!file)
        return notAllowed(openError);

    if (place.exists) {
        // Keep the owner of a file replaced by root. Where that is not allowed
        // the new file simply stays ours, which is no reason to fail the save.
        if ((place.st.st_uid != ::geteuid() || place.st.st_gid != ::getegid())
            && ::fchown(file.get(), place.st.st_uid, place.st.st_gid) != 0) {
            // deliberately ignored, see above
        }
        // After fchown, which may clear set-id bits. A file system that
        // keeps no permissions (FUSE vfat) refuses; the file it made is then
        // fine as long as it is open to no one the old one was closed to.
        // Else the old file is written in place, keeping its own.
        if (::fchmod(file.get(), mode) != 0) {
            struct stat made = {};
            if (::fstat(file.get(), &made) != 0 || (made.st_mode & 07777 & ~mode) != 0)
                return Replaced::NotAllowed;
        }
    }
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0)
        writeFailed();

    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
        for (int tries = 0; tries < 100 && temporary.name.isEmpty(); ++tries) {
            const QByteArray name = temporaryName(place.name);
            if (::linkat(AT_FDCWD, self.constData(), dir.get(), name.constData(), AT_SYMLINK_FOLLOW) == 0)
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
    if (!file.close())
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

// Holds the file's lock for the whole write, so that two saves onto it
// come one after the other and the last one wins whole. A file system that
// has no locks (some FUSE ones) is written without.
bool lockForWriting(int fd)
{
    const auto until = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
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
    const QByteArray native = toNative(target);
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

} // namespace

void saveFile(const QString &target, const QByteArray &bytes, bool namedTemporary)
{
    const Place place = locate(target);
    if (place.exists && !isWritable(place))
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
