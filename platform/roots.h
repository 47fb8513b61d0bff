// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// The folders at the top of the folder tree.
namespace tabulo::platform {

struct Volume
{
    QString name; // shown
    QString path; // '/' separators
};

struct Roots
{
    QString desktop;     // the folder behind the Desktop node
    QString desktopName; // the Desktop node's text
    QString home;
    // What may be left out (= {}): the home node's text, empty for the home
    // folder's own name, and the computer's volumes, in the order shown,
    // read when the computer is expanded, with no look at any of them.
    QString homeName = {};
    std::function<std::vector<Volume>()> volumes = {};
    // A volume's name as the system shows it, which needs a look at the
    // volume (Windows: its label, a network drive's server), as do its
    // pictures (volumePictures): asked off the window's thread, where a
    // drive that does not answer may hold it for good. Unset where the
    // volume list tells all.
    std::function<QString(const QString &path)> volumeName = {};
    // The computer node's text; empty for the program's own.
    QString computerName = {};
};

// This session's desktop folder (home where there is none), home folder and
// the volumes a file manager shows: on Linux the XDG desktop folder, the
// root, then mounted devices; on Windows the Desktop and the user's folder
// (known folders) and the computer under the shell's names for them, and
// every drive by its letter, its look giving the shell's name for it.
Roots systemRoots();

// POSIX: the volumes among the mounts of a /proc/<pid>/mountinfo, in its
// order: real devices ("/dev/...") mounted whole, not the root, not the
// system's own (/boot, /usr, ...), a mount point hidden by a later mount
// left out; each named by its label in labels (a device's resolved path to
// its label), or else by its mount point.
std::vector<Volume> volumesInMountInfo(QByteArrayView mountInfo, const QHash<QString, QString> &labels);

} // namespace tabulo::platform
