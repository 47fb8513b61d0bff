// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

// Joining and splitting paths: the one rule for each.
namespace tabulo::core {

// folder and name joined by one separator: none is added after a folder
// that already ends in one ('/' always counts, '\' too where the separator
// is '\'); an empty folder gives name alone.
QString joinPath(const QString &folder, const QString &name, QChar separator = QDir::separator());
// The same for native bytes with '/' separators.
QByteArray joinPath(const QByteArray &folder, const QByteArray &name);

// Where the file name of path starts: just past its last separator (as
// isPathSeparator tells them), or 0.
qsizetype fileNameStart(QStringView path);

// The folder part of a path (its separators as isPathSeparator tells them):
// empty for a bare name; a root keeps its separator ("/", "C:\").
QString folderOf(const QString &path);
// The same for native bytes with '/' separators.
QByteArray folderOf(const QByteArray &path);
// What follows the last '/'.
QByteArray fileNameOf(const QByteArray &path);

// Windows roots, whatever system this is ('\' and '/' both separate):
// whether path starts with a drive ("C:", an ASCII letter), the length of a
// leading share ("\\server\share", 0 without a server and a share), and
// the length of either root (0 for none).
bool startsWithDrive(QStringView path);
qsizetype shareRootLength(QStringView path);
qsizetype windowsRootLength(QStringView path);

} // namespace tabulo::core
