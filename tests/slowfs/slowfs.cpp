// SPDX-License-Identifier: GPL-3.0-or-later
// A slow and failing file system for the tests: a view through FUSE of a
// source folder (read-only unless --writable), which answers as a disk far
// away or a broken one would. See docs/hardening.md.
//
//   tabulo_slowfs SOURCE MOUNTPOINT [option...]
//     --lookup-delay-ms N   wait N ms before each lookup (and attribute read)
//     --entry-delay-ms N    wait N ms before each entry of a folder read
//     --no-types            folder entries tell no type (DT_UNKNOWN)
//     --writable            files can be made, written, renamed and removed;
//                           each such request waits the lookup delay too
//     --fail-after N        a folder read fails with EIO after N entries
//     --attr-timeout S      how long the kernel keeps attributes (default 0)
//     --entry-timeout S     how long it keeps names (default: as attributes)
//     --stop-at WHAT:N      stop (SIGSTOP) on the N-th lookup or entry
//     --die-at WHAT:N       end at once on the N-th lookup or entry
//                           (WHAT is lookup or entry; "." and ".." are no
//                           entries)
// The extended attribute user.tabulo_slowfs.requests of any path gives the
// requests the kernel has sent so far ("lookup N getattr M"): a LOOKUP is
// the first look at a name, a GETATTR a look at attributes again.
// Prints "ready" on a line of its own once mounted, then serves until it is
// killed or unmounted.
// 3.12: the loop that takes a thread count.
#define FUSE_USE_VERSION 312
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct Point
{
    enum class What { None, Lookup, Entry } what = What::None;
    long n = 0;
};

struct Config
{
    std::string source;
    long lookupDelayMs = 0;
    long entryDelayMs = 0;
    bool types = true;
    bool writable = false;
    long failAfter = -1;
    double attrTimeout = 0;
    double entryTimeout = -1; // as attrTimeout
    Point stopAt;
    Point dieAt;
};

Config config;
std::atomic<long> lookups{0};
std::atomic<long> entries{0};
// The kernel's requests by kind, as they come from /dev/fuse.
std::atomic<long> lookupRequests{0};
std::atomic<long> getattrRequests{0};
constexpr char RequestsName[] = "user.tabulo_slowfs.requests";

void pause(long ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Counts one lookup or entry, and stops or ends the server where asked.
void reached(Point::What what)
{
    const long n = (what == Point::What::Lookup ? lookups : entries).fetch_add(1) + 1;
    if (config.dieAt.what == what && config.dieAt.n == n)
        ::_exit(3);
    if (config.stopAt.what == what && config.stopAt.n == n)
        ::raise(SIGSTOP);
}

std::string inSource(const char *path)
{
    return config.source + path;
}

void *init(fuse_conn_info *, fuse_config *cfg)
{
    cfg->attr_timeout = config.attrTimeout;
    cfg->entry_timeout = config.entryTimeout < 0 ? config.attrTimeout : config.entryTimeout;
    cfg->negative_timeout = 0;
    cfg->use_ino = 0;
    return nullptr;
}

int getattr(const char *path, struct stat *st, fuse_file_info *)
{
    reached(Point::What::Lookup);
    pause(config.lookupDelayMs);
    return ::lstat(inSource(path).c_str(), st) == 0 ? 0 : -errno;
}

int readlink(const char *path, char *buf, size_t size)
{
    const ssize_t n = ::readlink(inSource(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int statfs(const char *path, struct statvfs *st)
{
    return ::statvfs(inSource(path).c_str(), st) == 0 ? 0 : -errno;
}

int open(const char *path, fuse_file_info *fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY && !config.writable)
        return -EROFS;
    const int fd = ::open(inSource(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int read(const char *, char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    const ssize_t n = ::pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

// What a save does, for --writable: each a request over the slow link.
namespace writes {

int result(int rc)
{
    return rc == 0 ? 0 : -errno;
}

int create(const char *path, mode_t mode, fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    const int fd = ::open(inSource(path).c_str(), fi->flags | O_CREAT | O_NOFOLLOW, mode);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int write(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int fsync(const char *, int dataOnly, fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    return result(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

int truncate(const char *path, off_t size, fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    return result(fi ? ::ftruncate(int(fi->fh), size) : ::truncate(inSource(path).c_str(), size));
}

int chmod(const char *path, mode_t mode, fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    return result(fi ? ::fchmod(int(fi->fh), mode) : ::chmod(inSource(path).c_str(), mode));
}

int chown(const char *path, uid_t uid, gid_t gid, fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    return result(fi ? ::fchown(int(fi->fh), uid, gid) : ::lchown(inSource(path).c_str(), uid, gid));
}

int utimens(const char *path, const timespec times[2], fuse_file_info *fi)
{
    pause(config.lookupDelayMs);
    return result(fi ? ::futimens(int(fi->fh), times)
                     : ::utimensat(AT_FDCWD, inSource(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int unlink(const char *path)
{
    pause(config.lookupDelayMs);
    return result(::unlink(inSource(path).c_str()));
}

int rename(const char *from, const char *to, unsigned int flags)
{
    pause(config.lookupDelayMs);
    return result(::renameat2(AT_FDCWD, inSource(from).c_str(), AT_FDCWD, inSource(to).c_str(), flags));
}

int link(const char *from, const char *to)
{
    pause(config.lookupDelayMs);
    return result(::link(inSource(from).c_str(), inSource(to).c_str()));
}

int getxattr(const char *path, const char *name, char *value, size_t size)
{
    const ssize_t n = ::lgetxattr(inSource(path).c_str(), name, value, size);
    return n < 0 ? -errno : int(n);
}

int listxattr(const char *path, char *list, size_t size)
{
    const ssize_t n = ::llistxattr(inSource(path).c_str(), list, size);
    return n < 0 ? -errno : int(n);
}

int setxattr(const char *path, const char *name, const char *value, size_t size, int flags)
{
    pause(config.lookupDelayMs);
    return result(::lsetxattr(inSource(path).c_str(), name, value, size, flags));
}

int removexattr(const char *path, const char *name)
{
    pause(config.lookupDelayMs);
    return result(::lremovexattr(inSource(path).c_str(), name));
}

} // namespace writes

int getxattr(const char *path, const char *name, char *value, size_t size)
{
    if (std::strcmp(name, RequestsName) == 0) {
        const std::string counts
            = "lookup " + std::to_string(lookupRequests.load()) + " getattr " + std::to_string(getattrRequests.load());
        if (size == 0)
            return int(counts.size());
        if (size < counts.size())
            return -ERANGE;
        std::memcpy(value, counts.data(), counts.size());
        return int(counts.size());
    }
    return config.writable ? writes::getxattr(path, name, value, size) : -EOPNOTSUPP;
}

int release(const char *, fuse_file_info *fi)
{
    ::close(int(fi->fh));
    return 0;
}

// A folder's entries, read once when it is opened.
struct Listing
{
    struct Entry
    {
        std::string name;
        unsigned char type;
    };
    std::vector<Entry> entries;
};

int opendir(const char *path, fuse_file_info *fi)
{
    DIR *d = ::opendir(inSource(path).c_str());
    if (!d)
        return -errno;
    auto *listing = new Listing;
    while (const dirent *e = ::readdir(d))
        listing->entries.push_back({e->d_name, e->d_type});
    ::closedir(d);
    fi->fh = reinterpret_cast<std::uint64_t>(listing);
    return 0;
}

int releasedir(const char *, fuse_file_info *fi)
{
    delete reinterpret_cast<Listing *>(fi->fh);
    return 0;
}

// Entries go out with offsets (one past their index), so that the kernel
// comes back for the rest where a buffer is full, and the failure falls
// where it was asked for however the reads are cut.
int readdir(const char *, void *buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info *fi, fuse_readdir_flags)
{
    const auto &all = reinterpret_cast<const Listing *>(fi->fh)->entries;
    long real = 0; // entries before this one, no dots
    for (off_t i = 0; i < offset && std::size_t(i) < all.size(); ++i)
        real += all[std::size_t(i)].name != "." && all[std::size_t(i)].name != "..";
    int added = 0;
    for (auto i = std::size_t(offset); i < all.size(); ++i) {
        const Listing::Entry &e = all[i];
        const bool dots = e.name == "." || e.name == "..";
        if (!dots) {
            if (config.failAfter >= 0 && real >= config.failAfter)
                return added == 0 ? -EIO : 0; // the entries before it go out first
            pause(config.entryDelayMs);
        }
        struct stat st = {};
        st.st_mode = mode_t(DTTOIF(e.type));
        if (fill(buf, e.name.c_str(), config.types ? &st : nullptr, off_t(i + 1), fuse_fill_dir_flags(0)) != 0)
            break;
        ++added;
        if (!dots) {
            ++real;
            reached(Point::What::Entry);
        }
    }
    return 0;
}

// libfuse before 3.17 takes FUSE_CAP_PARALLEL_DIROPS as wanted but never
// puts it in its answer to the kernel's INIT, and the kernel then looks up
// the names of one folder one at a time. The session's own reads and writes
// on /dev/fuse put it there.
std::atomic<std::uint64_t> initUnique{0};
std::atomic<bool> kernelParallel{false};

ssize_t readRequest(int fd, void *buf, size_t size, void *)
{
    const ssize_t n = ::read(fd, buf, size);
    if (n >= ssize_t(sizeof(fuse_in_header))) {
        const auto *in = static_cast<const fuse_in_header *>(buf);
        if (in->opcode == FUSE_LOOKUP)
            ++lookupRequests;
        else if (in->opcode == FUSE_GETATTR)
            ++getattrRequests;
    }
    if (n >= ssize_t(sizeof(fuse_in_header) + offsetof(fuse_init_in, flags2))) {
        const auto *in = static_cast<const fuse_in_header *>(buf);
        if (in->opcode == FUSE_INIT) {
            const auto *init = reinterpret_cast<const fuse_init_in *>(in + 1);
            kernelParallel = (init->flags & FUSE_PARALLEL_DIROPS) != 0;
            initUnique = in->unique;
        }
    }
    return n;
}

ssize_t writeReply(int fd, iovec *iov, int count, void *)
{
    const std::uint64_t init = initUnique;
    if (init != 0 && count >= 2 && iov[0].iov_len >= sizeof(fuse_out_header)
        && iov[1].iov_len >= offsetof(fuse_init_out, max_background)) {
        const auto *out = static_cast<const fuse_out_header *>(iov[0].iov_base);
        if (out->unique == init && out->error == 0) {
            if (kernelParallel)
                static_cast<fuse_init_out *>(iov[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
            initUnique = 0;
        }
    }
    return ::writev(fd, iov, count);
}

// Mounts as libfuse's own mount does, with the session on our reads and
// writes of the device.
bool mount(fuse *fs, const char *mountpoint, bool writable)
{
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("/dev/fuse");
        return false;
    }
    const std::string data = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=" + std::to_string(::geteuid())
        + ",group_id=" + std::to_string(::getegid());
    const unsigned long flags = (writable ? 0 : MS_RDONLY) | MS_NOSUID | MS_NODEV;
    if (::mount("tabulo_slowfs", mountpoint, "fuse.tabulo_slowfs", flags, data.c_str()) != 0) {
        std::perror(mountpoint);
        ::close(fd);
        return false;
    }
    fuse_custom_io io = {};
    io.read = readRequest;
    io.writev = writeReply;
    if (fuse_session_custom_io(fuse_get_session(fs), &io, fd) != 0) { // the session closes fd from here on
        ::umount2(mountpoint, MNT_DETACH);
        ::close(fd);
        return false;
    }
    return true;
}

bool parsePoint(const char *text, Point &point)
{
    const char *colon = std::strchr(text, ':');
    if (!colon)
        return false;
    const std::string what(text, colon);
    if (what == "lookup")
        point.what = Point::What::Lookup;
    else if (what == "entry")
        point.what = Point::What::Entry;
    else
        return false;
    point.n = std::atol(colon + 1);
    return point.n > 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [option...]\n", argv[0]);
        return 2;
    }
    char *source = ::realpath(argv[1], nullptr);
    if (!source) {
        std::perror(argv[1]);
        return 2;
    }
    config.source = source;
    std::free(source);
    const char *mountpoint = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--no-types") {
            config.types = false;
            continue;
        }
        if (arg == "--writable") {
            config.writable = true;
            continue;
        }
        if (!value) {
            ok = false;
        } else if (arg == "--lookup-delay-ms") {
            config.lookupDelayMs = std::atol(value);
        } else if (arg == "--entry-delay-ms") {
            config.entryDelayMs = std::atol(value);
        } else if (arg == "--fail-after") {
            config.failAfter = std::atol(value);
        } else if (arg == "--attr-timeout") {
            config.attrTimeout = std::atof(value);
        } else if (arg == "--entry-timeout") {
            config.entryTimeout = std::atof(value);
        } else if (arg == "--stop-at") {
            ok = parsePoint(value, config.stopAt);
        } else if (arg == "--die-at") {
            ok = parsePoint(value, config.dieAt);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: bad option %s\n", argv[0], arg.c_str());
            return 2;
        }
        ++i;
    }

    fuse_operations ops = {};
    ops.init = init;
    ops.getattr = getattr;
    ops.readlink = readlink;
    ops.statfs = statfs;
    ops.open = open;
    ops.read = read;
    ops.release = release;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    ops.getxattr = getxattr;
    if (config.writable) {
        ops.create = writes::create;
        ops.write = writes::write;
        ops.fsync = writes::fsync;
        ops.truncate = writes::truncate;
        ops.chmod = writes::chmod;
        ops.chown = writes::chown;
        ops.utimens = writes::utimens;
        ops.unlink = writes::unlink;
        ops.rename = writes::rename;
        ops.link = writes::link;
        ops.listxattr = writes::listxattr;
        ops.setxattr = writes::setxattr;
        ops.removexattr = writes::removexattr;
    }

    // Lookups from many kernel workers are answered side by side, as a
    // server over a network answers them.
    char name[] = "tabulo_slowfs";
    char *fuseArgv[] = {name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, fuseArgv);
    fuse *fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs)
        return 1;
    if (!mount(fs, mountpoint, config.writable)) {
        fuse_destroy(fs);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    fuse_loop_config *loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(loop, 0);
    // Every thread is kept once started: with fewer kept idle, a burst of
    // lookups ends threads and starts new ones by the hundred, and the
    // requests queue in the kernel for a thread (at 100,000 files, half the
    // rate 256 threads give).
    constexpr unsigned Threads = 256;
    fuse_loop_cfg_set_idle_threads(loop, Threads);
    fuse_loop_cfg_set_max_threads(loop, Threads);
    const int rc = fuse_loop_mt(fs, loop);
    fuse_loop_cfg_destroy(loop);
    ::umount2(mountpoint, MNT_DETACH);
    fuse_destroy(fs);
    return rc == 0 ? 0 : 1;
}
