// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/drivewatcher.h"

#include "platform/winpath.h"

#include <mutex>
#include <thread>
#include <utility>

#include <windows.h>

namespace tabulo::platform {

struct DriveWatcher::MediaLook
{
    std::mutex lock;
    bool busy = false;  // a look under way
    bool ended = false; // a look ended, not taken yet
    std::array<quint64, 26> found{};
};

namespace {

// A drive's kind and, where it takes a medium (a card reader, a disc
// drive), whether one is in it and its volume serial. This asks the drive,
// which may take seconds.
quint64 mediumOf(wchar_t letter)
{
    const wchar_t root[] = {letter, L':', L'\\', 0};
    const UINT kind = ::GetDriveTypeW(root);
    quint64 medium = 0;
    if (kind == DRIVE_REMOVABLE || kind == DRIVE_CDROM) {
        const win::NoErrorBoxes quiet;
        DWORD serial = 0;
        if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
            medium = (quint64(1) << 32) | serial;
    }
    return (quint64(kind) << 40) | medium;
}

} // namespace

DriveWatcher::DriveWatcher(QObject *parent)
    : QObject(parent)
    , m_drives(::GetLogicalDrives())
    , m_media(std::make_shared<MediaLook>())
{
    connect(&m_timer, &QTimer::timeout, this, &DriveWatcher::look);
    m_timer.start(IntervalMs);
    lookAtMedia();
}

DriveWatcher::~DriveWatcher() = default;

void DriveWatcher::look()
{
    const quint32 now = ::GetLogicalDrives();
    if (now != m_drives) {
        m_drives = now;
        Q_EMIT drivesChanged();
    }
    lookAtMedia();
}

void DriveWatcher::lookAtMedia()
{
    std::array<quint64, 26> found{};
    bool ended = false;
    {
        const std::lock_guard hold(m_media->lock);
        // One look at a time: a drive slow to answer holds back the next.
        if (m_media->busy)
            return;
        ended = std::exchange(m_media->ended, false);
        found = m_media->found;
        m_media->busy = true;
    }
    if (ended) {
        // Letters that came or went are drivesChanged's.
        if (m_seenAny) {
            for (int l = 0; l < 26; ++l) {
                if (m_seen[size_t(l)] && found[size_t(l)] && m_seen[size_t(l)] != found[size_t(l)])
                    Q_EMIT mediumChanged(QChar(u'A' + l));
            }
        }
        m_seen = found;
        m_seenAny = true;
    }
    // A thread nothing waits for: a drive that never answers keeps it, and
    // only it.
    std::thread([media = m_media, drives = m_drives] {
        std::array<quint64, 26> out{};
        for (int l = 0; l < 26; ++l) {
            if (drives & (1u << l))
                out[size_t(l)] = mediumOf(wchar_t(L'A' + l));
        }
        const std::lock_guard hold(media->lock);
        media->found = out;
        media->ended = true;
        media->busy = false;
    }).detach();
}

} // namespace tabulo::platform
