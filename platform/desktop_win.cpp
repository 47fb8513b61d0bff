// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include "platform/winpath.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QUrl>

#include <shellapi.h>

namespace tabulo::platform {

bool shellOpen(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool openFolder(const QString &folder)
{
    // A file: URL holds UTF-8, which has no form for a surrogate without its
    // pair: such a path goes to the shell as the UTF-16 it is.
    const QString native = QDir::toNativeSeparators(folder);
    if (native.isValidUtf16())
        return shellOpen(QUrl::fromLocalFile(folder));
    return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", win::wide(native), nullptr, nullptr,
                                                     SW_SHOWNORMAL))
        > 32;
}

std::vector<QImage> volumePictures(const QString &path)
{
    // The shell's picture of the drive: its kind, its medium, its own icon.
    const win::ComOnThread com;
    const win::NoErrorBoxes quiet;
    const QString root = QDir::toNativeSeparators(path);
    std::vector<QImage> pictures;
    for (const UINT size : {SHGFI_SMALLICON, SHGFI_LARGEICON}) {
        SHFILEINFOW info = {};
        if (::SHGetFileInfoW(win::wide(root), 0, &info, sizeof info, SHGFI_ICON | size) && info.hIcon) {
            pictures.push_back(QImage::fromHICON(info.hIcon));
            ::DestroyIcon(info.hIcon);
        }
    }
    return pictures;
}

bool showsQtsOwnPictures()
{
    return false;
}

} // namespace tabulo::platform
