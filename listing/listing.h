#pragma once

#include "platform/filesystem.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tabulo::listing {

// The cut text split at ';'. Empty entries and duplicates stay; a ';' at the
// very end adds nothing; nothing is trimmed or case-folded.
QStringList parseCutText(const QString &text);

// The name without the first extension of the cut list that ends it, or the
// name unchanged. An entry matches only as a whole extension: the name must
// end with '.' and the entry (letter case as typed). A leading '.' of an
// entry is optional; empty entries never match.
QString cutName(const QString &name, const QStringList &cutList);

// "  (size)"
QString sizeSuffix(quint64 size);

struct Options
{
    bool cut = false;
    QStringList cutList;
    bool addSize = false;
};

using SizeLookup = std::function<quint64(const fs::FileEntry &)>;

// The listing line of one file. The size is looked up only when it is
// shown, and a failed lookup passes on its error.
QString composeLine(const fs::FileEntry &item, const Options &options, const SizeLookup &size);

} // namespace tabulo::listing
