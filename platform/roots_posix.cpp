#include "platform/roots.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace tabulo::platform {

namespace {

// Whether a mounted volume is one a file manager shows: a real device other
// than the root and the system's own boot partitions.
bool showsAsVolume(const QStorageInfo &volume)
{
    if (!volume.isValid() || !volume.isReady() || volume.isRoot())
        return false;
    const QString root = volume.rootPath();
    if (!QFileInfo(root).isDir() || !volume.device().startsWith("/dev/"))
        return false;
    for (const char *system : {"/boot", "/efi", "/snap", "/var", "/usr", "/etc", "/proc", "/sys", "/run/host"}) {
        const QString prefix = QLatin1String(system);
        if (root == prefix || root.startsWith(prefix + u'/'))
            return false;
    }
    return true;
}

QString desktopFolderFromEnvironment()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return QDir::cleanPath(desktop);
    return QDir::cleanPath(QDir::homePath());
}

std::vector<Volume> systemVolumes()
{
    std::vector<Volume> out;
    out.push_back({QDir::toNativeSeparators(QDir::rootPath()), QDir::cleanPath(QDir::rootPath())});
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (showsAsVolume(volume))
            out.push_back({volume.displayName(), QDir::cleanPath(volume.rootPath())});
    }
    return out;
}

} // namespace

Roots systemRoots()
{
    return {.desktop = desktopFolderFromEnvironment(),
            .desktopName = QStandardPaths::displayName(QStandardPaths::DesktopLocation),
            .home = QDir::cleanPath(QDir::homePath()),
            .volumes = systemVolumes};
}

} // namespace tabulo::platform
