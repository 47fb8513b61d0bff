#include "platform/process.h"

#include "core/names.h"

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

QStringList programArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments << fromNative(QByteArray(argv[i]));
    return arguments;
}

} // namespace tabulo::platform
