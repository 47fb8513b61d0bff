// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// File name masks such as "*.txt;*.doc".
namespace tabulo::core {

// Name patterns of a mask such as "*.txt;*.doc"; empty parts are dropped.
QStringList splitMask(const QString &mask);
// The mask as typed, tidied: spaces around the patterns go, and an empty
// one means every file ("*.*").
QString tidyMask(const QString &typed);

// '*' and '?' wildcards, without regard to letter case. A pattern ending in
// ".*" also matches names without an extension, so "*.*" matches every name.
bool matchesPattern(QStringView name, QStringView pattern);
bool matchesMask(QStringView name, const QStringList &patterns);

// Whether one of the patterns matches every name ("*" or "*.*"), so that
// a walk need not test each name.
bool matchesEveryName(const QStringList &patterns);

} // namespace tabulo::core
