#include "platform/roots.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace tabulo::platform {

bool showsAsVolume(const QStorageInfo &volume)
{
    return volume.isValid() && volume.isReady() && !volume.isRoot() && QFileInfo(volume.rootPath()).isDir();
}

} // namespace tabulo::platform
