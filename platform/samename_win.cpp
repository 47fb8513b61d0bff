// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/samename.h"

#include <climits>

#include <windows.h>

namespace tabulo::platform {

bool sameFileName(QStringView a, QStringView b)
{
    // NTFS compares names by its table of upper-case letters, one UTF-16
    // unit at a time: what CompareStringOrdinal does, not Unicode's case
    // folding (the Kelvin sign and "k" are two names there).
    if (a.size() > INT_MAX || b.size() > INT_MAX)
        return false;
    return ::CompareStringOrdinal(reinterpret_cast<const wchar_t *>(a.utf16()), int(a.size()),
                                  reinterpret_cast<const wchar_t *>(b.utf16()), int(b.size()), TRUE)
        == CSTR_EQUAL;
}

} // namespace tabulo::platform
