// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderwatcher_p.h"

#include "platform/filesystem.h"
#include "platform/winpath.h"

#include <QFileSystemWatcher>

namespace tabulo::platform {

// Qt's watcher, which tells only that something in the folder changed.
class QtWatch final : public FolderWatchBackend
{
public:
    explicit QtWatch(FolderWatcher *owner)
    {
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, owner, [owner] { noteWhole(owner); });
    }

    // False when the system refuses a watch of a folder that is there.
    bool watch(const QString &folder, bool same) override
    {
        if (same && (m_watcher.directories().size() == 1 || folder.isEmpty()))
            return true;
        if (!m_watcher.directories().isEmpty())
            m_watcher.removePaths(m_watcher.directories());
        // A drive without a medium is no folder to watch; the disk's own
        // check answers at once and raises no box asking for a disk.
        if (!isExistingFolder(folder))
            return true;
        const win::NoErrorBoxes quiet;
        return m_watcher.addPath(folder);
    }

private:
    QFileSystemWatcher m_watcher;
};

// The system's own watch of a share reports the server's changes too.
bool FolderWatchBackend::seesEveryChange(const QString &)
{
    return true;
}

std::unique_ptr<FolderWatchBackend> FolderWatchBackend::make(FolderWatcher *owner)
{
    return std::make_unique<QtWatch>(owner);
}

} // namespace tabulo::platform
