// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

class QImage;
class QString;
class QUrl;

// The desktop's services.
namespace tabulo::platform {

// Hands an address (a web page, a "mailto:" address, a folder's file: URL)
// to the system, which opens it in the user's program for it. Gives whether
// the system took it.
bool shellOpen(const QUrl &url);

// Opens folder (fromNative text) in the system's file manager (Explorer on
// Windows). Gives whether the system took it.
bool openFolder(const QString &folder);

// The system's pictures of a volume (path: its root), one for each size, on
// any thread; none where the program shows its own (Linux). They may wait
// on the drive.
std::vector<QImage> volumePictures(const QString &path);

// Whether Qt's style shows its own pictures for the tree's icons, with no
// icon theme in use (none, or only the fallback one, which holds programs'
// icons, not folders' and devices'): they are copied into the program, which
// shows them without Qt's theme lookup and the image plugins it loads.
bool showsQtsOwnPictures();

} // namespace tabulo::platform
