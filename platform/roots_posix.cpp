#include "platform/roots.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace tabulo::platform {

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

} // namespace tabulo::platform
