// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/drivewatcher.h"

#include <windows.h>

namespace tabulo::platform {

DriveWatcher::DriveWatcher(QObject *parent)
    : QObject(parent)
    , m_drives(::GetLogicalDrives())
{
    connect(&m_timer, &QTimer::timeout, this, &DriveWatcher::look);
    m_timer.start(IntervalMs);
}

void DriveWatcher::look()
{
    const quint32 now = ::GetLogicalDrives();
    if (now == m_drives)
        return;
    m_drives = now;
    Q_EMIT drivesChanged();
}

} // namespace tabulo::platform
