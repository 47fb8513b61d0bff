#include "platform/roots.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace tabulo::platform {

namespace {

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
    return {desktopFolderFromEnvironment(), QStandardPaths::displayName(QStandardPaths::DesktopLocation),
            QDir::cleanPath(QDir::homePath()), systemVolumes};
}

} // namespace tabulo::platform
