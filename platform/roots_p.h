// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>

// What the roots' backends share.
namespace tabulo::platform {

// Whether path names a folder, asked off the calling thread: a folder that
// does not answer within wait (its server stopped or gone) counts as one,
// to be read when it answers, rather than hold the start for good.
bool answersAsFolder(const QString &path, std::chrono::milliseconds wait = std::chrono::milliseconds(30));

} // namespace tabulo::platform
