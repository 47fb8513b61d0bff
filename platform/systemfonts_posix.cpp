// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemfonts.h"

namespace tabulo::platform {

SystemFonts systemFonts()
{
    return {};
}

} // namespace tabulo::platform
