// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sizes.h"

#include "core/error.h"
#include "texts/texts.h"

#include <optional>

namespace tabulo::listing {

// Adapts one folder's entry lookups to the two size sources composeListing takes: a batch that
// silently skips entries without a size to show, and a single lookup that throws for them. Both
// decide by showsSize.
bool showsSize(const platform::EntryInfo &info)
{
    return info.type == platform::EntryInfo::Type::File || info.type == platform::EntryInfo::Type::Other;
}

SizeBatch sizeBatch(EntryBatch lookUp)
{
    return [lookUp = std::move(lookUp)](std::size_t count, const std::function<const char *(std::size_t)> &name,
                                        const std::function<void(std::size_t, quint64)> &found) {
        // Indexes pass through unchanged: for a file, a folder and a file, found gets 0 and 2.
        lookUp(count, name, [&](std::size_t i, const platform::EntryInfo &info) {
            if (showsSize(info))
                found(i, info.size);
        });
    };
}

SizeLookup sizeLookup(EntryBatch lookUp, const QString &dir)
{
    // dir serves only the error text; lookUp is already bound to its folder.
    return [lookUp = std::move(lookUp), dir](QByteArrayView nativeName) {
        // A NUL would cut the name short and name another file.
        const QByteArray z = nativeName.toByteArray();
        std::optional<platform::EntryInfo> info;
        if (!z.isEmpty() && !z.contains('\0'))
            lookUp(1, [&](std::size_t) { return z.constData(); },
                   [&](std::size_t, const platform::EntryInfo &found) { info = found; });
        // info is still empty when the name was not asked for or lookUp reported nothing.
        if (!info || !showsSize(*info))
            throw core::Error(texts::cannotOpenFile(dir, nativeName));
        return info->size;
    };
}

} // namespace tabulo::listing
