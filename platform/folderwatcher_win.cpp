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

    void watch(const QString &folder, bool same)
    {
        if (same && (m_watcher.directories().size() == 1 || folder.isEmpty()))
            return;
        if (!m_watcher.directories().isEmpty())
            m_watcher.removePaths(m_watcher.directories());
        // A drive without a medium is no folder to watch; the disk's own
        // check answers at once and raises no box asking for a disk.
        if (isExistingFolder(folder)) {
            const win::NoErrorBoxes quiet;
            m_watcher.addPath(folder);
        }
    }

private:
    QFileSystemWatcher m_watcher;
};

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(50);
    connect(&m_delay, &QTimer::timeout, this, &FolderWatcher::report);
    m_backend = std::make_unique<Backend>(this);
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::watch(const QString &folder)
{
    m_backend->watch(folder, folder == m_folder);
    switchTo(folder);
}

} // namespace tabulo::platform
