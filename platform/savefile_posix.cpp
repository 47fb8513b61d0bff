#include "platform/savefile.h"

#include "platform/error.h"
#include "platform/names.h"
#include "texts/texts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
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

bool targetExists(const QString &target)
{
    const QByteArray native = toNative(target);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0)
        return false;
    if (!S_ISLNK(st.st_mode))
        return !S_ISDIR(st.st_mode);
    // A link to a folder is that folder; one that leads nowhere is a name in use.
    return !(::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode));
}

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

    QByteArray path() const { return (dir.endsWith('/') ? dir : dir + '/') + name; }
};

void splitPath(const QByteArray &path, QByteArray &dir, QByteArray &name)
{
    const qsizetype slash = path.lastIndexOf('/');
    dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    name = path.mid(slash + 1);
}

// The kernel's protected-symlinks rule, kept whatever the machine's setting
// says: in a sticky folder that everyone may write, a link is followed only
// for its owner or the folder's. Anyone else's link there may have been
// planted to make this save overwrite a file its owner never meant to give.
bool isPlantedLink(const QByteArray &link, const struct stat &linkStat)
{
    QByteArray dir, name;
    splitPath(link, dir, name);
    struct stat folder = {};
    if (::stat(dir.constData(), &folder) != 0)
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
    splitPath(path, place.dir, place.name);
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

bool isWritable(const Place &place)
{
    // Root may write anything, but a file without a single write bit was
    // meant to be kept: it counts as read-only for everyone.
    return (place.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
        && ::faccessat(AT_FDCWD, place.path().constData(), W_OK, AT_EACCESS) == 0;
}

// Writes all bytes, going on after short writes and interruptions.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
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
    const auto notAllowed = [&](int error) {
        if (place.exists && (error == EACCES || error == EPERM))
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
        // After fchown, which may clear set-id bits; failing here would
        // widen who may read the text, so it ends the save.
        if (::fchmod(file.get(), mode) != 0)
            cannotCreate(target);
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
        if (isDiskFull(error))
            writeFailed();
        return notAllowed(error); // the temporary name goes with it
    }
    temporary.name.clear();
    // The rename is only on disk once its folder is.
    if (::fsync(dir.get()) != 0)
        writeFailed();
    return Replaced::Done;
}

// The in-place road: the file itself, cut and written.
void writeInPlace(const QString &target, const Place &place, const QByteArray &bytes)
{
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK; // a fifo put there since cannot block
    if (!place.throughLink)
        flags |= O_NOFOLLOW; // nor can a link put there since lead elsewhere
    Fd file(::open(toNative(target).constData(), flags));
    struct stat st = {};
    if (!file || ::fstat(file.get(), &st) != 0 || st.st_dev != place.st.st_dev
        || st.st_ino != place.st.st_ino || ::ftruncate(file.get(), 0) != 0)
        cannotCreate(target);
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close())
        writeFailed();
}

} // namespace

void saveFile(const QString &target, const QByteArray &bytes, bool namedTemporary)
{
    const Place place = locate(target);
    if (place.exists && !isWritable(place))
        cannotCreate(target);
    // A rename would leave the file's other names with the old text.
    if (place.exists && place.st.st_nlink > 1) {
        writeInPlace(target, place, bytes);
        return;
    }
    if (replaceAtomically(target, place, bytes, namedTemporary) == Replaced::NotAllowed)
        writeInPlace(target, place, bytes);
}

} // namespace tabulo::platform
