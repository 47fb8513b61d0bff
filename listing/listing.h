// SPDX-License-Identifier: GPL-3.0-or-later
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
// would break the line or reorder the display (core::breaksDisplay) becomes one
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

// A shown size follows the name as ‹name  (512)›: these around its digits.
inline constexpr QByteArrayView sizeOpening = "  (";
inline constexpr QByteArrayView sizeClosing = ")";
// The bytes the size suffix of size takes, and the most that any takes.
qsizetype sizeSuffixLength(quint64 size);
inline constexpr qsizetype MaxSizeSuffixLength = sizeOpening.size() + 20 + sizeClosing.size();

// The listing line of one file, from its name as the file system holds it:
// listedName, cut when the options say so, and the size when shown. The size
// is looked up only when it is shown, and a failed lookup passes on its error.
// It is appended to out, for a batch of many lines without a copy of each;
// out is left as it was when the lookup fails.
void composeLineInto(QByteArray &out, QByteArrayView nativeName, const Options &options, const SizeLookup &size);

// Where a listing's lines go, piece by piece.
class LineSink
{
public:
    virtual ~LineSink() = default;
    // Once, before the first piece: the most bytes the lines take.
    virtual void reserve(qsizetype bytes) = 0;
    // Whole lines, each ended by lineBreak; possibly empty.
    virtual void add(QByteArrayView piece) = 0;
};

// The size of a piece of lines, about.
inline constexpr qsizetype PieceBytes = 64 * 1024;

// Sizes of many files at once: name(i) gives the i-th of count names
// (NUL-terminated), in the order to look them up in, and found(i, size)
// takes the size of each that names a file; the others are left out.
using SizeBatch = std::function<void(std::size_t count, const std::function<const char *(std::size_t)> &name,
                                     const std::function<void(std::size_t, quint64)> &found)>;

// Told how far a listing has come; it can stop the listing.
class Progress
{
public:
    virtual ~Progress() = default;
    // done of total steps: one for each size looked up (when shown), then
    // one for each line. False stops the listing where it stands.
    virtual bool reached(std::size_t done, std::size_t total) = 0;
};

// The listing of names, in their display order: each one's line, ended by
// lineBreak, into sink in pieces of about PieceBytes. Sizes (when shown)
// are looked up first, all of them by batch in the folder's own order
// (NameList::readOrder), which a big folder answers far faster than the
// sorted one; one that batch left out is looked up again by lookup in its
// line's place, so that its error comes there, after the lines before it
// have gone to sink (they go before that lookup starts, since it may wait
// long). With progress, the batch is asked in rounds of about a twentieth
// of a second each, so that a stop is heard soon whatever the disk; false
// when progress stopped the listing, the lines made by then in sink. The
// batch is let go before the first line, and what it holds with it.
bool composeListing(const platform::NameList &names, const Options &options, SizeBatch batch,
                    const SizeLookup &lookup, LineSink &sink, Progress *progress = nullptr);

} // namespace tabulo::listing
