#include "platform/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QStyle>
#include <QUrl>

namespace tabulo::platform {

bool shellOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool showsQtsOwnPictures()
{
    const QString theme = QIcon::themeName();
    return (theme.isEmpty() || theme == QIcon::fallbackThemeName())
        && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

} // namespace tabulo::platform
