// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

#include <optional>

namespace tabulo::platform {

// The fonts the system itself gives its message boxes and its tooltips and
// status bars; none where the system names none (Linux: Qt's platform theme
// already gives them).
struct SystemFonts
{
    std::optional<QFont> message;
    std::optional<QFont> status;
};
SystemFonts systemFonts();

} // namespace tabulo::platform
