// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/roots.h"
#include "platform/roots_p.h"

#include "platform/winpath.h"
#include "texts/texts.h"

#include <QDir>

#include <vector>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace tabulo::platform {

namespace {

QString knownFolderPath(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        out = QDir::cleanPath(QDir::fromNativeSeparators(win::fromWide(path)));
    ::CoTaskMemFree(path);
    return out;
}

// The name the shell shows for a known folder: «Рабочий стол» on a Russian
// Windows, where the folder itself is named Desktop.
QString knownFolderName(REFKNOWNFOLDERID id)
{
    PIDLIST_ABSOLUTE item = nullptr;
    QString out;
    if (SUCCEEDED(::SHGetKnownFolderIDList(id, KF_FLAG_DEFAULT, nullptr, &item))) {
        PWSTR name = nullptr;
        if (SUCCEEDED(::SHGetNameFromIDList(item, SIGDN_NORMALDISPLAY, &name)))
            out = win::fromWide(name);
        ::CoTaskMemFree(name);
        ::CoTaskMemFree(item);
    }
    return out;
}

// What the shell calls a drive of that kind that has no label.
QString driveKindName(UINT type)
{
    switch (type) {
    case DRIVE_FIXED:
        return texts::localDiskName();
    case DRIVE_REMOVABLE:
        return texts::removableDiskName();
    case DRIVE_CDROM:
        return texts::cdDriveName();
    case DRIVE_REMOTE:
        return texts::networkDriveName();
    case DRIVE_RAMDISK:
        return texts::ramDiskName();
    default:
        return texts::diskName();
    }
}

// The drives by their letters alone, which the system tells without a look
// at any of them: the shell's names wait for their looks (driveName).
std::vector<Volume> drives()
{
    std::vector<wchar_t> buffer(128);
    for (;;) {
        const DWORD n = ::GetLogicalDriveStringsW(DWORD(buffer.size()), buffer.data());
        if (n == 0)
            return {};
        if (n < buffer.size())
            break;
        buffer.resize(n + 1);
    }
    std::vector<Volume> out;
    // "C:\" "D:\" ..., each ended by a NUL, the list by another.
    for (const wchar_t *root = buffer.data(); *root; root += wcslen(root) + 1) {
        const QString letter = win::fromWide(root).left(2);
        out.push_back({texts::diskName() + QStringLiteral(" (") + letter + u')', letter + u'/'});
    }
    return out;
}

// The shell's name for a drive ("Локальный диск (C:)", a label, "DVD RW
// дисковод (E:)"). It may wait on the drive: a disconnected network
// drive's server, a disc spinning up.
QString driveName(const QString &path)
{
    const win::ComOnThread com;
    const win::NoErrorBoxes quiet;
    const QString root = QDir::toNativeSeparators(path);
    SHFILEINFOW info = {};
    ::SHGetFileInfoW(win::wide(root), 0, &info, sizeof info, SHGFI_DISPLAYNAME);
    const QString name = win::fromWide(info.szDisplayName).trimmed();
    if (name.isEmpty() || name.startsWith(u'('))
        return driveKindName(::GetDriveTypeW(win::wide(root))) + QStringLiteral(" (") + root.left(2) + u')';
    return name;
}

} // namespace

Roots systemRoots()
{
    const win::ComOnThread com;
    Roots roots;
    roots.desktop = knownFolderPath(FOLDERID_Desktop);
    roots.home = knownFolderPath(FOLDERID_Profile);
    if (roots.home.isEmpty())
        roots.home = QDir::cleanPath(QDir::homePath());
    if (roots.desktop.isEmpty() || !answersAsFolder(roots.desktop))
        roots.desktop = roots.home;
    roots.desktopName = knownFolderName(FOLDERID_Desktop);
    if (roots.desktopName.isEmpty())
        roots.desktopName = texts::desktopNodeFallback();
    roots.homeName = knownFolderName(FOLDERID_Profile);
    // «Этот компьютер» on Windows 10 and 11, «Компьютер» on 7.
    roots.computerName = knownFolderName(FOLDERID_ComputerFolder);
    roots.volumes = drives;
    roots.volumeName = driveName;
    return roots;
}

} // namespace tabulo::platform
