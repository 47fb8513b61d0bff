// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/diskprobes.h"

#include "core/names.h"
#include "platform/filesystem.h"

#include <QDir>

#include <utility>

namespace tabulo::platform {

core::PathProbes diskProbes()
{
    core::PathProbes probes;
    probes.currentDirectory = [] { return currentDirectory(); };
    probes.driveCurrentFolder = [](QChar drive) { return driveCurrentFolder(drive); };
    probes.homeFolder = [] {
        // $HOME's own bytes, which need not be valid text.
        const QByteArray home = qgetenv("HOME");
        return home.isEmpty() ? QDir::homePath() : core::fromNative(home);
    };
    probes.isFile = [](const QString &path) { return isExistingFile(path); };
    probes.isFolder = [](const QString &path) { return isExistingFolder(path); };
    return probes;
}

core::PathProbes diskProbes(const QString &base, std::function<QString(QChar drive)> driveFolder)
{
    return core::rebasedProbes(diskProbes(), base, std::move(driveFolder));
}

} // namespace tabulo::platform
