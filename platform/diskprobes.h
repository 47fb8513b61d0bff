// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/pathsplit.h"

#include <QString>

#include <functional>

namespace tabulo::platform {

// The probes that ask the real disk, from the process's current directory.
core::PathProbes diskProbes();
// The same from base, an absolute folder that stands for the current
// directory (rebasedProbes): the process's current directory is not looked at.
core::PathProbes diskProbes(const QString &base, std::function<QString(QChar drive)> driveFolder = {});

} // namespace tabulo::platform
