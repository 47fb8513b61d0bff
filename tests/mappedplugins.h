// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The lines of /proc/self/maps whose path holds the given part: the plugins
// of that kind this process has loaded ("/imageformats/", "/iconengines/").
inline QStringList mappedPlugins(const char *part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains(part))
            found << QString::fromLocal8Bit(line);
    }
    return found;
}
