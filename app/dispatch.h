// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

namespace tabulo {

class MessageBox;

// Runs one event handler. An error it raises ends that handler only and is
// shown in the error box. This is the one place where handlers' errors are
// caught.
void dispatch(QWidget *window, MessageBox &box, const std::function<void()> &handler);

} // namespace tabulo
