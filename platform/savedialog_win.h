// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The save dialog's guard on Windows. Only the *_win.cpp files and the
// Windows tests include this.

#include <QString>

#include <functional>
#include <optional>

#include <windows.h>

namespace tabulo::platform::win {

// Runs dialog(owner) on a thread of its own while the calling thread goes
// on answering its events, and gives what it gave (or raises what it
// raised). A dialog that dies
// within its call (Wine's, given a name past MAX_PATH) leaves the call
// neither returning nor showing a window: once its windows have been gone
// for a second, the owner is enabled again, the thread is left to itself
// and Error "saveDialogFailed" is raised, so that the user learns that
// nothing was saved.
std::optional<QString> runDialogGuarded(HWND owner, const std::function<std::optional<QString>(HWND owner)> &dialog);

} // namespace tabulo::platform::win
