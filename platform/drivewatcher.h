// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <memory>

namespace tabulo::platform {

// Tells when the computer's drives came or went: a stick plugged in, a
// network drive mapped, a letter given by subst; and when the medium in a
// drive that takes one changed: a card taken out of its reader, a disc put
// in. Windows: the drive letters looked at on a timer (GetLogicalDrives
// asks no disk, and sees a subst or a registry mapping, which no device
// notice announces), and at each look the media of the drives that take one
// (their kind and volume serial) asked off the window's thread, as a drive
// may take seconds to answer. Linux: nothing here; the volumes are read
// when the computer is expanded.
class DriveWatcher : public QObject
{
    Q_OBJECT

public:
    // How often the letters are looked at: a change shows within this (a
    // medium's within this after its drive has answered).
    static constexpr int IntervalMs = 500;

    explicit DriveWatcher(QObject *parent = nullptr);
    ~DriveWatcher() override;

Q_SIGNALS:
    void drivesChanged();
    // The drive of this letter stayed, but what it holds is another (or
    // nothing, or now something), or it became a drive of another kind.
    void mediumChanged(QChar drive);

private:
    // What the last look at the media found; shared with the thread that
    // looks, which nothing waits for.
    struct MediaLook;

    void look();
    void lookAtMedia();

    QTimer m_timer;
    quint32 m_drives = 0;
    std::shared_ptr<MediaLook> m_media;
    std::array<quint64, 26> m_seen{}; // by letter, as the last look that ended found them
    bool m_seenAny = false;
};

} // namespace tabulo::platform
