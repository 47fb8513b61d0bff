#pragma once

#include <QByteArray>
#include <QString>

namespace tabulo::listing {

// The path with ".txt" appended unless its file name (not the folders above
// it) already holds ".txt" in any letter case.
QString withTxt(const QString &path);

// The bytes of a results file for the pane's text: the system's 8-bit
// encoding, no byte-order mark, nothing added or converted.
QByteArray resultsFileBytes(const QString &paneText);

// Writes bytes as the whole new content of target. All of it goes to a
// temporary file beside the file that target names (through symlinks) and
// replaces that file only once written and flushed, so a failure leaves an
// existing file as it was and leaves nothing behind. A replaced file keeps
// its permissions. Throws Error "Cannot create file <target>" when the file
// cannot be made (a folder, a read-only file, no such folder, no access) and
// "Stream write error" when writing fails (a full disk).
void writeResultsFile(const QString &target, const QByteArray &bytes);

} // namespace tabulo::listing
