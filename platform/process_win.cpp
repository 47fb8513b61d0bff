#include "platform/process.h"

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

QStringList programArguments(int, const char *const *)
{
    QStringList arguments;
    int count = 0;
    LPWSTR *wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    arguments.reserve(count);
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
    return arguments;
}

} // namespace tabulo::platform
