// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderwatcher_p.h"

#include "platform/background.h"
#include "platform/filesystem.h"
#include "platform/winpath.h"

#include <QWinEventNotifier>

namespace tabulo::platform {

namespace {

// The system's change notification of one folder. Its handle is closed on
// the thread that lets go of it last: on a share that does not answer,
// that may wait.
class ChangeHandle final : public SystemWatch
{
public:
    ChangeHandle(HANDLE notification, QString watched)
        : handle(notification)
        , folder(std::move(watched))
    {
    }
    ~ChangeHandle() override { ::FindCloseChangeNotification(handle); }
    ChangeHandle(const ChangeHandle &) = delete;
    ChangeHandle &operator=(const ChangeHandle &) = delete;

    const HANDLE handle;
    const QString folder;
};

} // namespace

// The system's change notification, which tells only that something in the
// folder changed. The window's thread only waits for it: every call that
// asks the disk (its start, the request for the next change, the look
// whether the folder is still there) runs off that thread.
class ChangeWatch final : public FolderWatchBackend
{
public:
    explicit ChangeWatch(FolderWatcher *owner)
        : m_owner(owner)
    {
    }

    ~ChangeWatch() override { take(nullptr); }

    ChangeWatch(const ChangeWatch &) = delete;
    ChangeWatch &operator=(const ChangeWatch &) = delete;

    bool stands() const override { return m_watch != nullptr; }

    void take(std::shared_ptr<SystemWatch> watch) override
    {
        m_notifier.reset();
        ++m_taken;
        letGo(std::move(m_watch));
        m_watch = std::static_pointer_cast<ChangeHandle>(std::move(watch));
        if (!m_watch)
            return;
        m_notifier = std::make_unique<QWinEventNotifier>(m_watch->handle);
        QObject::connect(m_notifier.get(), &QWinEventNotifier::activated, m_owner, [this] { changed(); });
    }

    void drop() override
    {
        m_notifier.reset();
        ++m_taken;
        m_watch.reset();
    }

private:
    // The handle stays signalled until the next change is asked for.
    void changed()
    {
        m_notifier->setEnabled(false);
        const quint64 taken = m_taken;
        inBackground<bool>(
            m_owner,
            [watch = m_watch] {
                const win::NoErrorBoxes quiet;
                return ::FindNextChangeNotification(watch->handle) && isExistingFolder(watch->folder);
            },
            [this, taken](const bool &stands) {
                if (taken != m_taken)
                    return; // a watch let go meanwhile
                if (stands)
                    m_notifier->setEnabled(true);
                else
                    take(nullptr); // the folder went: a watch of it asked for again begins anew
                noteWhole(m_owner);
            });
    }

    FolderWatcher *m_owner;
    std::shared_ptr<ChangeHandle> m_watch;
    std::unique_ptr<QWinEventNotifier> m_notifier;
    quint64 m_taken = 0; // the watches taken, so that a late answer for one let go goes nowhere
};

// A drive without a medium is no folder to watch; the disk's own check
// answers at once and raises no box asking for a disk. Refused when the
// system gives no watch of a folder that is there.
WatchStart FolderWatchBackend::begin(const QString &folder)
{
    WatchStart start;
    const win::NoErrorBoxes quiet;
    if (!isExistingFolder(folder))
        return start;
    const HANDLE handle = ::FindFirstChangeNotificationW(win::longPath(folder).c_str(), FALSE,
                                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    if (handle == INVALID_HANDLE_VALUE) {
        start.refused = true;
        return start;
    }
    start.watch = std::make_shared<ChangeHandle>(handle, folder);
    return start;
}

// The system's own watch of a share reports the server's changes too.
bool FolderWatchBackend::seesEveryChange(const QString &)
{
    return true;
}

std::unique_ptr<FolderWatchBackend> FolderWatchBackend::make(FolderWatcher *owner)
{
    return std::make_unique<ChangeWatch>(owner);
}

} // namespace tabulo::platform
