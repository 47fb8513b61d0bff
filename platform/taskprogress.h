// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <memory>

class QWidget;

namespace tabulo::platform {

// A long job's progress where the desktop shows it outside the window: on
// Windows the window's taskbar button, on Linux the launcher entry that
// KDE's task manager and the docks read (com.canonical.Unity.LauncherEntry
// on the session bus, sent to nobody in particular: nothing happens where
// no one listens or there is no bus).
class TaskProgress
{
public:
    explicit TaskProgress(QWidget *window);
    ~TaskProgress();
    TaskProgress(const TaskProgress &) = delete;
    TaskProgress &operator=(const TaskProgress &) = delete;

    // done of total; a total of 0: under way, how far not known.
    void show(qint64 done, qint64 total);
    void hide();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tabulo::platform
