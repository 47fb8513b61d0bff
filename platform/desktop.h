// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QIcon;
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

// The system's own picture of a volume (path: its root), or a null icon
// where the program shows its own (Linux).
QIcon volumeIcon(const QString &path);

// Whether Qt's style shows its own pictures for the tree's icons, with no
// icon theme in use (none, or only the fallback one, which holds programs'
// icons, not folders' and devices'): they are copied into the program, which
// shows them without Qt's theme lookup and the image plugins it loads.
bool showsQtsOwnPictures();

} // namespace tabulo::platform
