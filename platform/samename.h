// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

namespace tabulo::platform {

// Whether two names or paths name the same entry by spelling, with letter
// case as this system's file names treat it: byte for byte on Linux; on
// Windows as NTFS compares, by the system's table of capitals one UTF-16
// unit at a time (CompareStringOrdinal), not by Unicode's case folding.
bool sameFileName(QStringView a, QStringView b);
// Whether path is folder itself or lies below it ('/' separators).
bool isUnder(QStringView path, QStringView folder);

} // namespace tabulo::platform
