// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taskprogress.h"

#include <QPointer>
#include <QWidget>

#include <windows.h>
#include <shobjidl.h>

namespace tabulo::platform {

struct TaskProgress::Impl
{
    QPointer<QWidget> window;
    ITaskbarList3 *taskbar = nullptr;
    bool visible = false;
    TBPFLAG state = TBPF_NOPROGRESS;

    HWND handle() const
    {
        // The button belongs to the window as it stands on the screen.
        return window && window->isWindow() && window->testAttribute(Qt::WA_WState_Created)
            ? reinterpret_cast<HWND>(window->winId())
            : nullptr;
    }
    bool ready()
    {
        if (!taskbar) {
            // Qt has set COM up on the user-interface thread.
            if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                          reinterpret_cast<void **>(&taskbar))))
                return false;
            if (FAILED(taskbar->HrInit())) {
                taskbar->Release();
                taskbar = nullptr;
                return false;
            }
        }
        return handle() != nullptr;
    }
};

TaskProgress::TaskProgress(QWidget *window)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->window = window;
}

TaskProgress::~TaskProgress()
{
    hide();
    if (m_impl->taskbar)
        m_impl->taskbar->Release();
}

void TaskProgress::show(qint64 done, qint64 total)
{
    if (!m_impl->ready())
        return;
    const HWND h = m_impl->handle();
    const TBPFLAG state = total > 0 ? TBPF_NORMAL : TBPF_INDETERMINATE;
    if (!m_impl->visible || state != m_impl->state)
        m_impl->taskbar->SetProgressState(h, state);
    if (total > 0)
        m_impl->taskbar->SetProgressValue(h, ULONGLONG(qBound<qint64>(0, done, total)), ULONGLONG(total));
    m_impl->visible = true;
    m_impl->state = state;
}

void TaskProgress::hide()
{
    if (!m_impl->visible || !m_impl->ready())
        return;
    m_impl->taskbar->SetProgressState(m_impl->handle(), TBPF_NOPROGRESS);
    m_impl->visible = false;
    m_impl->state = TBPF_NOPROGRESS;
}

} // namespace tabulo::platform
