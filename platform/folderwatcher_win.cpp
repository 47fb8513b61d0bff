#include "platform/folderwatcher.h"

#include "platform/filesystem.h"
#include "platform/winpath.h"

#include <QFileSystemWatcher>

namespace tabulo::platform {

// Qt's watcher, which tells only that something in the folder changed.
class FolderWatcher::Backend
{
public:
    explicit Backend(FolderWatcher *owner)
    {
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, owner, [owner] { owner->noteWhole(); });
    }

    // False when the system refuses a watch of a folder that is there.
    bool watch(const QString &folder, bool same)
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

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    setUpTimers();
    m_backend = std::make_unique<Backend>(this);
}

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::backendWatch(const QString &folder, bool same)
{
    return m_backend->watch(folder, same);
}

} // namespace tabulo::platform
