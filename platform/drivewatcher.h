// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace tabulo::platform {

// Tells when the computer's drives came or went: a stick plugged in, a
// network drive mapped, a letter given by subst. Windows: the drive letters
// looked at on a timer (GetLogicalDrives asks no disk, and sees a subst or
// a registry mapping, which no device notice announces). Linux: nothing
// here; the volumes are read when the computer is expanded.
class DriveWatcher : public QObject
{
    Q_OBJECT

public:
    // How often the letters are looked at: a change shows within this.
    static constexpr int IntervalMs = 500;

    explicit DriveWatcher(QObject *parent = nullptr);

Q_SIGNALS:
    void drivesChanged();

private:
    void look();

    QTimer m_timer;
    quint32 m_drives = 0;
};

} // namespace tabulo::platform
