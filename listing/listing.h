#pragma once

#include "platform/namelist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tabulo::listing {

// The cut text split at ';'. Empty entries and duplicates stay; a ';' at the
// very end adds nothing; nothing is trimmed or case-folded.
QStringList parseCutText(const QString &text);

// The cut list as the line composer compares it: the UTF-8 of each entry.
QList<QByteArray> cutListBytes(const QStringList &cutList);

// The name's own bytes as a listing line shows them: every character that
// would break the line or reorder the display (platform::breaksDisplay) becomes one
// '?', and everything else, bytes that are no valid UTF-8 included, stays as
// it is, so that the line still names the file.
QByteArray listedName(QByteArrayView nativeName);

// The name without the first extension of the cut list that ends it, or the
// name unchanged; compared byte for byte. An entry matches only as a whole
// extension: the name must end with '.' and the entry (letter case as typed).
// A leading '.' of an entry is optional; empty entries never match.
QByteArrayView cutName(QByteArrayView name, const QList<QByteArray> &cutList);

// What ends every line of a listing, the last one included.
inline constexpr QByteArrayView lineBreak = "\r\n";

struct Options
{
    bool cut = false;
    QList<QByteArray> cutList; // UTF-8, see cutListBytes
    bool addSize = false;
};

using SizeLookup = std::function<quint64(QByteArrayView nativeName)>;

// The listing line of one file, from its name as the file system holds it:
// listedName, cut when the options say so, and the size when shown. The size
// is looked up only when it is shown, and a failed lookup passes on its error.
QByteArray composeLine(QByteArrayView nativeName, const Options &options, const SizeLookup &size);
// The same line appended to out, for a batch of many lines without a copy
// of each; out is left as it was when the lookup fails.
void composeLineInto(QByteArray &out, QByteArrayView nativeName, const Options &options, const SizeLookup &size);

// The listing of names, in their display order: each one's line, ended by
// lineBreak, appended to out. Sizes (when shown) are looked up first in the
// folder's own order (NameList::readOrder), which a big folder answers far
// faster than the sorted one; a lookup that failed is made again in its
// line's place, so that its error comes there and out then holds the lines
// before it.
void composeListing(const platform::NameList &names, const Options &options, const SizeLookup &lookup, QByteArray &out);

} // namespace tabulo::listing
