// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/drivewatcher.h"

namespace tabulo::platform {

DriveWatcher::DriveWatcher(QObject *parent)
    : QObject(parent)
{
}

void DriveWatcher::look()
{
    m_drives = 0; // nothing is looked at here
}

} // namespace tabulo::platform
