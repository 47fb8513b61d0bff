// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <QByteArray>

#include <cstdio>

#include <windows.h>
#include <shellapi.h>

namespace tabulo::platform {

namespace {

QByteArray ansiSpelling(const wchar_t *text)
{
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    QByteArray out(qMax(n, 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.chop(1); // its NUL
    return out;
}

} // namespace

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
    // argv holds the command line's arguments, or those Qt left of them, in
    // their order: each is the one whose ANSI spelling it is.
    int count = 0;
    LPWSTR *wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    arguments.reserve(argc);
    int next = 0;
    for (int i = 0; i < argc; ++i) {
        int found = -1;
        for (int j = next; wide && j < count && found < 0; ++j) {
            if (ansiSpelling(wide[j]) == argv[i])
                found = j;
        }
        if (found < 0) {
            arguments << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        arguments << QString::fromWCharArray(wide[found]);
        next = found + 1;
    }
    ::LocalFree(wide);
    return arguments;
}

bool threadCanStart()
{
    return true; // a handle limit is no event dispatcher's concern here
}

void endProcessNow(int status)
{
    std::fflush(nullptr);
    // ExitProcess would let each library's detach run, which can wait on a
    // lock the stuck thread holds.
    ::TerminateProcess(::GetCurrentProcess(), UINT(status));
    for (;;)
        ::Sleep(INFINITE);
}

} // namespace tabulo::platform
