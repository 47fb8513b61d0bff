#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QUrl>

namespace tabulo::platform {

bool shellOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace tabulo::platform
