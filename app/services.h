// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/messagebox.h"
#include "platform/roots.h"
#include "platform/savedialog.h"

#include <functional>

namespace tabulo {

// The modal services the main window uses; tests put scripted ones in place.
struct Services
{
    MessageBox *messageBox = &MessageBox::standard();
    platform::SaveDialog *saveDialog = &platform::SaveDialog::standard();
    // The folder tree's top, read as the window is made.
    std::function<platform::Roots()> roots = platform::systemRoots;
};

} // namespace tabulo
