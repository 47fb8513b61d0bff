#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace tabulo::platform {

bool shellOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool showsQtsOwnPictures()
{
    return false;
}

} // namespace tabulo::platform
