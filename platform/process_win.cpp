#include "platform/process.h"

#include <QCoreApplication>

#include <windows.h>
#include <shellapi.h>

namespace tabulo::platform {

// Windows raises no signal for a big file and sets no descriptor limit. What
// it has is the box asking to insert a disk, which a look at an empty card
// reader or DVD drive would raise: off for the whole process, as Microsoft
// advises every program to do at start. The calls of the disk backends turn
// it off for their thread as well, so that it holds in tests too.
void prepareProcess()
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
}

QStringList programArguments(int argc, const char *const *argv)
{
    // Qt builds its list from the wide command line and leaves out what it
    // took from argv.
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QStringList arguments;
    int count = 0;
    if (LPWSTR *wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        ::LocalFree(wide);
        return arguments;
    }
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace tabulo::platform
