// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qtstart.h"

namespace tabulo::platform {

// Windows has no session bus, and always a display.

void beforeQtStarts(const QStringList &)
{
}

void qtStarted()
{
}

BusAnswer probeBus(const QByteArray &, std::chrono::milliseconds)
{
    return BusAnswer::NotProbed;
}

QStringList leaveOutSilentBuses(std::chrono::milliseconds)
{
    return {};
}

} // namespace tabulo::platform
