// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/samename.h"

namespace tabulo::platform {

bool sameFileName(QStringView a, QStringView b)
{
    return a == b;
}

} // namespace tabulo::platform
