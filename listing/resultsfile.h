// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace tabulo::listing {

// The path with ".txt" appended unless its file name (not the folders above
// it) already holds ".txt" in any letter case.
QString withTxt(const QString &path);

// Throws Error "Cannot create file <target>" (shown with '?' for each such
// character) when the file name of target holds a character that breaks or
// reorders a line: a control character, a line or paragraph separator, a
// bidirectional control. Such a name would look different in every list.
void checkFileName(const QString &target);

// checkFileName, then platform::saveFile (see there).
void writeResultsFile(const QString &target, const QByteArray &bytes, bool namedTemporary = false);

} // namespace tabulo::listing
