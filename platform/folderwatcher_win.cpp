#include "platform/folderwatcher.h"

#include <QDateTime>
#include <QFileInfo>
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
        // A folder we may not read cannot be watched; asking only makes noise.
        const QFileInfo info(folder);
        if (!folder.isEmpty() && info.isDir() && info.isReadable() && info.isExecutable())
            return m_watcher.addPath(folder);
        return true;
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

QByteArray FolderWatcher::lookAt(const QString &folder)
{
    // An entry made, removed or renamed changes the folder's write time.
    const QFileInfo info(folder);
    if (!info.exists())
        return QByteArrayLiteral("gone");
    return QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
        + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch());
}

} // namespace tabulo::platform
