// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/drivewatcher.h"

namespace tabulo::platform {

struct DriveWatcher::MediaLook
{
};

DriveWatcher::DriveWatcher(QObject *parent)
    : QObject(parent)
{
}

DriveWatcher::~DriveWatcher() = default;

void DriveWatcher::look()
{
    m_drives = 0; // nothing is looked at here
}

void DriveWatcher::lookAtMedia() {}

} // namespace tabulo::platform
