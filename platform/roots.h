#pragma once

#include <QString>

#include <functional>
#include <vector>

class QStorageInfo;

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
    // The computer's volumes, in the order shown, read when the computer is
    // expanded.
    std::function<std::vector<Volume>()> volumes;
};

// This session's desktop folder (home where there is none), home folder and
// the volumes a file manager shows: the root, then mounted devices.
Roots systemRoots();

// Whether a mounted volume is one a file manager shows: a real device other
// than the root and the system's own boot partitions.
bool showsAsVolume(const QStorageInfo &volume);

} // namespace tabulo::platform
