// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include "core/names.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef __GLIBC__
#include <fcntl.h>
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

namespace tabulo::platform {

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
#ifdef __GLIBC__
    // One heap for every thread: a job's worker would otherwise get an
    // arena of its own, whose freed memory neither the window's thread
    // reuses nor malloc_trim gives back in full (a run of a million files
    // kept 11 MiB more after «Очистить»).
    ::mallopt(M_ARENA_MAX, 1);
    // Big blocks (a listing's text, a folder's names) mapped on their own
    // and given back when freed. Left to itself, malloc raises the limit to
    // the largest block freed so far (the folder read's 16 MB sort), and
    // the run's growing blocks then come from the heap, where each one's
    // old copy stays resident (a run of a million files peaked 7 MiB higher).
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    rlimit files = {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        // An unlimited hard limit is refused above the kernel's own cap;
        // the soft limit then stays as it was.
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

QStringList programArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments << core::fromNative(QByteArray(argv[i]));
    return arguments;
}

void endProcessNow(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

bool threadCanStart()
{
    // One descriptor free for the thread's wakeup: a copy of any open one
    // tells, and goes at once.
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EMFILE;
}

} // namespace tabulo::platform
