// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>
#include <QGuiApplication>

#include <cstddef>

namespace tabulo::platform {

// The wait cursor, from start() until this goes out of scope, however it
// leaves (an error included). Starting twice shows it once.
class WaitCursor
{
public:
    // A long job: one over this many items shows the wait cursor.
    static constexpr std::size_t Threshold = 100;

    WaitCursor() = default;
    // Starts at once when the job is long.
    explicit WaitCursor(std::size_t items)
    {
        if (items > Threshold)
            start();
    }
    ~WaitCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    void start()
    {
        if (m_on)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_on = true;
    }

private:
    bool m_on = false;
};

} // namespace tabulo::platform
