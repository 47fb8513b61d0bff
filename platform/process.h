// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace tabulo::platform {

// What the program sets up for itself before Qt starts, as long-running
// desktop programs do. A write past the file-size limit then fails (EFBIG)
// and is reported like a full disk, where the signal it raises would end
// the program with the pane's text. The soft limit of open files is raised
// to the hard one: the desktop's libraries open descriptors of their own
// (GLib's wakeup pipes, image plugins, the file dialog's watches), and at a
// low soft limit they fail, some by ending the program. On glibc every
// thread allocates from the one heap, so that what a job's worker frees is
// given back as the window's own memory is.
void prepareProcess();

// The program's arguments, each one whole: on Linux argv's own bytes as
// fromNative text; on Windows the UTF-16 command line's, since argv holds
// them in the ANSI code page, which loses what it cannot spell. Once Qt has
// started, without the options it took for itself.
QStringList programArguments(int argc, const char *const *argv);

// Ends the process with status at once: no thread is waited for (one may
// be stuck in the kernel on a dead server), no static is destroyed.
// Standard output and error are flushed first.
[[noreturn]] void endProcessNow(int status);

// Whether a new thread can be had: Qt ends the program when a thread it
// starts finds no descriptor left for its event dispatcher.
bool threadCanStart();

} // namespace tabulo::platform
