#include "platform/process.h"

#include <csignal>

#include <sys/resource.h>

namespace tabulo::platform {

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit files = {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        // An unlimited hard limit is refused above the kernel's own cap;
        // the soft limit then stays as it was.
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace tabulo::platform
