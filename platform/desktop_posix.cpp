// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include "core/names.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QUrl>

namespace tabulo::platform {

bool shellOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool openFolder(const QString &folder)
{
    // A file URL that keeps every byte of the path, valid text or not.
    return shellOpen(QUrl::fromEncoded("file://" + core::toNative(folder).toPercentEncoding("/")));
}

std::vector<QImage> volumePictures(const QString &)
{
    return {};
}

bool showsQtsOwnPictures()
{
    const QString theme = QIcon::themeName();
    return (theme.isEmpty() || theme == QIcon::fallbackThemeName())
        && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

} // namespace tabulo::platform
