// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings.h"

#include <QSettings>
#include <QString>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace tabulo::platform {

namespace {

int holders = 0;
QSettings::Format previousFormat = QSettings::NativeFormat;

// Where INI settings of that scope go when nobody moves them: Qt's own
// choice, the roaming application data and the machine's program data.
QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        out = QString::fromWCharArray(path);
    ::CoTaskMemFree(path);
    return out;
}

void pointIniSettingsAt(const QString &user, const QString &system)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system);
}

} // namespace

NoSettings::NoSettings()
{
    // Native settings are the registry here, which no path moves: settings
    // made in the default format are INI files for as long as this lives,
    // in a folder of the NUL device, which nobody can make.
    if (holders++ == 0) {
        previousFormat = QSettings::defaultFormat();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        pointIniSettingsAt(QStringLiteral("\\\\.\\NUL"), QStringLiteral("\\\\.\\NUL"));
    }
}

NoSettings::~NoSettings()
{
    if (--holders == 0) {
        QSettings::setDefaultFormat(previousFormat);
        pointIniSettingsAt(knownFolder(FOLDERID_RoamingAppData), knownFolder(FOLDERID_ProgramData));
    }
}

} // namespace tabulo::platform
