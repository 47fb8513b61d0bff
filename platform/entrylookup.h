// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tabulo::platform {

// What a lookup of one folder entry found, links followed.
struct EntryInfo
{
    enum class Type : std::uint8_t {
        Missing, // no such entry, a dangling link, or one that cannot be reached
        File,
        Folder,
        Other, // a fifo, socket or device
    };
    Type type = Type::Missing;
    quint64 size = 0; // 0 for a folder

    friend bool operator==(const EntryInfo &, const EntryInfo &) = default;
};

// Looks up the type and size of many entries of one folder at once. On Linux
// the lookups go through io_uring, up to BatchSize of them in flight: the
// kernel's own workers wait on the disk in parallel, while the calling
// thread only hands them over and collects what comes back. Where io_uring
// is missing or refused (an old kernel, kernel.io_uring_disabled, a seccomp
// filter) the same results come from one plain call each, and where the
// ring fails for good halfway (a refusal for a moment is tried again), what
// it held and the rest do. On file systems that keep attributes for a while
// (FUSE, NFS, CIFS, 9p) the kernel is made to ask for them again where
// sizes are wanted; a look for types takes what it knows. On
// Windows one read of the folder gives them, and only names it lacks are
// looked up alone. Nothing here starts a thread.
class EntryLookup
{
public:
    // The most lookups in flight at once.
    static constexpr std::size_t BatchSize = 4096;

    // What the lookups are for. An entry's type never changes while it is
    // there, so a look for types alone needs no attributes asked anew
    // (and its sizes are 0); a size must be the file's as it is now.
    enum class Wanted : std::uint8_t { TypesAndSizes, Types };

    // dir is held open for the lookups; a folder that cannot be opened makes
    // every lookup Missing.
    explicit EntryLookup(const QString &dir, Wanted wanted = Wanted::TypesAndSizes);
    ~EntryLookup();
    EntryLookup(const EntryLookup &) = delete;
    EntryLookup &operator=(const EntryLookup &) = delete;

    // Looks up count entries, handed over in the order of i: name(i) gives
    // the i-th name, NUL-terminated and alive until the call returns;
    // found(i, info) gets its result, in whatever order they come back.
    void lookUp(std::size_t count, const std::function<const char *(std::size_t)> &name,
                const std::function<void(std::size_t, const EntryInfo &)> &found) const;

    // Whether lookUp goes through io_uring on this system (Linux) or the
    // folder's one read (Windows), or by plain calls.
    bool batched() const;

    // Makes every EntryLookup created later use the plain calls (true) or
    // io_uring or the folder's read where it can (false): for tests and
    // benchmarks.
    static void forcePlainCalls(bool plain);

private:
    struct Impl; // the folder held open, and on Linux the ring
    Impl *m_impl;
};

} // namespace tabulo::platform
