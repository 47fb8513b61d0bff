// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings.h"

#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tabulo::platform {

namespace {

int holders = 0;

void pointSettingsAt(const QString &user, const QString &system)
{
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, user);
        QSettings::setPath(format, QSettings::SystemScope, system);
    }
}

} // namespace

NoSettings::NoSettings()
{
    // A path under which no one can make a folder, not even root.
    if (holders++ == 0)
        pointSettingsAt(QStringLiteral("/dev/null"), QStringLiteral("/dev/null"));
}

NoSettings::~NoSettings()
{
    // Qt's own defaults: the XDG config home and the system's settings folder.
    if (--holders == 0)
        pointSettingsAt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                        QLibraryInfo::path(QLibraryInfo::SettingsPath));
}

} // namespace tabulo::platform
