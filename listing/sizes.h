// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/listing.h"
#include "platform/entrylookup.h"

#include <QString>

#include <functional>

namespace tabulo::listing {

// Looks up many entries of one folder the way platform::EntryLookup::lookUp
// does: name(i) gives the i-th of count names, found(i, info) takes each
// result in whatever order they come back.
using EntryBatch = std::function<void(std::size_t count, const std::function<const char *(std::size_t)> &name,
                                      const std::function<void(std::size_t, const platform::EntryInfo &)> &found)>;

// Makes the entry lookups of one folder. It may be called off the
// user-interface thread, and what it makes is used there.
using EntryLookups = std::function<EntryBatch(const QString &dir)>;

// Whether a line shows a size for what a lookup found: a file, or a fifo,
// socket or device; never a folder, nor an entry that cannot be reached.
bool showsSize(const platform::EntryInfo &info);

// The sizes of a listing over entry lookups: the batch gives those that
// showsSize takes; a size looked up alone that it does not take throws
// Error "Cannot open file %s", the file named as in dir.
SizeBatch sizeBatch(EntryBatch lookUp);
SizeLookup sizeLookup(EntryBatch lookUp, const QString &dir);

} // namespace tabulo::listing
