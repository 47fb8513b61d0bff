// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/entrylookup.h"

#include "core/names.h"
#include "platform/remotefs_p.h"

#include <liburing.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace tabulo::platform {

namespace {

bool plainCalls = false;

// Only what a listing needs.
constexpr unsigned SizeMask = STATX_TYPE | STATX_SIZE;

// Lookups a remote file system has waiting in the kernel at once.
constexpr unsigned RemoteWorkers = 256;

EntryInfo infoOf(const struct statx &st, unsigned mask)
{
    EntryInfo info;
    info.size = (mask & STATX_SIZE) != 0 ? st.stx_size : 0;
    switch (st.stx_mode & S_IFMT) {
    case S_IFREG:
        info.type = EntryInfo::Type::File;
        break;
    case S_IFDIR:
        info.type = EntryInfo::Type::Folder;
        info.size = 0;
        break;
    default:
        info.type = EntryInfo::Type::Other;
        break;
    }
    return info;
}

EntryInfo plainLookup(int fd, int flags, unsigned mask, const char *name)
{
    struct statx st;
    if (fd < 0 || ::statx(fd, name, flags, mask, &st) != 0)
        return {};
    return infoOf(st, mask);
}

} // namespace

struct EntryLookup::Impl
{
    int fd = -1;
    int flags = AT_STATX_DONT_SYNC;
    unsigned mask = SizeMask;
    bool ring = false;
    io_uring uring{};
    unsigned ringSize = 0;
    // Each lookup in flight has a slot: where the kernel writes its answer,
    // and its entry. They live as long as the ring, not one call: a ring
    // given up on may still have lookups in the kernel's hands.
    std::vector<struct statx> answers;
    std::vector<std::size_t> entryOf;
    // The ring was given up, maybe with lookups still in the kernel's hands.
    bool abandoned = false;
    // The thread's limit of the kernel's workers before this ring raised
    // it; 0 where it did not.
    unsigned workersBefore = 0;

    void lookUpPlain(std::size_t from, std::size_t to, const std::function<const char *(std::size_t)> &name,
                     const std::function<void(std::size_t, const EntryInfo &)> &found) const
    {
        for (std::size_t i = from; i < to; ++i)
            found(i, plainLookup(fd, flags, mask, name(i)));
    }

    void lookUpByRing(std::size_t count, const std::function<const char *(std::size_t)> &name,
                      const std::function<void(std::size_t, const EntryInfo &)> &found);
    // Hands what was prepared to the kernel and waits for an answer;
    // false when the ring fails for good.
    bool submitAndWait(std::size_t &prepared, std::size_t &inFlight);
    // Gives the answers that have come back, and frees their slots.
    void collect(std::vector<unsigned> &freeSlots, std::size_t &inFlight,
                 const std::function<const char *(std::size_t)> &name,
                 const std::function<void(std::size_t, const EntryInfo &)> &found);
    // Answers by plain calls what the ring took and has not answered, and
    // lets the ring go: nothing is handed to it again.
    void giveUp(const std::vector<unsigned> &freeSlots, std::size_t slotCount,
                const std::function<const char *(std::size_t)> &name,
                const std::function<void(std::size_t, const EntryInfo &)> &found);

    // A ring whose kernel can look entries up; false where io_uring is
    // missing, refused, or too old for statx.
    bool openRing()
    {
        // Older kernels count the ring against the locked-memory limit,
        // which a big ring may exceed.
        for (const unsigned entries : {unsigned(BatchSize), 256u}) {
            io_uring_params params{};
            params.flags = IORING_SETUP_COOP_TASKRUN;
            int rc = io_uring_queue_init_params(entries, &uring, &params);
            if (rc == -EINVAL) {
                params = {};
                rc = io_uring_queue_init_params(entries, &uring, &params);
            }
            if (rc == -ENOMEM)
                continue;
            if (rc < 0)
                return false;
            io_uring_probe *probe = io_uring_get_probe_ring(&uring);
            const bool statx = probe && io_uring_opcode_supported(probe, IORING_OP_STATX);
            io_uring_free_probe(probe);
            if (!statx) {
                io_uring_queue_exit(&uring);
                return false;
            }
            ringSize = entries;
            return true;
        }
        return false;
    }
};

EntryLookup::EntryLookup(const QString &dir, Wanted wanted)
    : m_impl(new Impl)
{
    m_impl->fd = ::open(core::toNative(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool remote = isOnRemoteFileSystem(m_impl->fd);
    // Where the kernel's answer is the file as it is now, it need not ask
    // anyone; a file system that keeps attributes for a while (FUSE, NFS,
    // CIFS, 9p) is made to ask its server for sizes, or a file grown there
    // shows its old size. A type needs no second request: the name's own
    // lookup gives it, and the kernel's check of names it keeps still runs.
    if (wanted == Wanted::Types)
        m_impl->mask = STATX_TYPE;
    else if (remote)
        m_impl->flags = AT_STATX_FORCE_SYNC;
    if (m_impl->fd >= 0 && !plainCalls)
        m_impl->ring = m_impl->openRing();
    // The kernel's workers for the lookups wait for the server, not for a
    // processor: with a share far away, more of them than its 4 a
    // processor. The limit is the thread's, so it goes back afterwards.
    if (m_impl->ring && remote) {
        unsigned workers[2] = {RemoteWorkers, 0}; // bounded, unbounded (0: as it is)
        if (io_uring_register_iowq_max_workers(&m_impl->uring, workers) == 0)
            m_impl->workersBefore = workers[0];
    }
}

EntryLookup::~EntryLookup()
{
    if (m_impl->workersBefore != 0) {
        unsigned workers[2] = {m_impl->workersBefore, 0};
        io_uring_register_iowq_max_workers(&m_impl->uring, workers);
    }
    if (m_impl->ring || m_impl->abandoned)
        io_uring_queue_exit(&m_impl->uring);
    if (m_impl->fd >= 0)
        ::close(m_impl->fd);
    // The kernel may still write the answers of lookups the ring took and
    // never gave back (one waiting on a stopped server, say): their slots
    // stay where they are for as long as the process.
    if (m_impl->abandoned) {
        static std::mutex keptLock;
        static std::vector<std::vector<struct statx>> kept;
        const std::lock_guard<std::mutex> hold(keptLock);
        kept.push_back(std::move(m_impl->answers));
    }
    delete m_impl;
}

bool EntryLookup::batched() const
{
    return m_impl->ring;
}

void EntryLookup::forcePlainCalls(bool plain)
{
    plainCalls = plain;
}

void EntryLookup::lookUp(std::size_t count, const std::function<const char *(std::size_t)> &name,
                         const std::function<void(std::size_t, const EntryInfo &)> &found) const
{
    if (m_impl->ring)
        m_impl->lookUpByRing(count, name, found);
    else
        m_impl->lookUpPlain(0, count, name, found);
}

void EntryLookup::Impl::lookUpByRing(std::size_t count, const std::function<const char *(std::size_t)> &name,
                                     const std::function<void(std::size_t, const EntryInfo &)> &found)
{
    // Nothing is in flight between calls: the slots may move.
    const std::size_t slotCount = std::min<std::size_t>(ringSize, count);
    if (answers.size() < slotCount) {
        answers.resize(slotCount);
        entryOf.resize(slotCount);
    }
    std::vector<unsigned> freeSlots(slotCount);
    for (unsigned s = 0; s < slotCount; ++s)
        freeSlots[s] = unsigned(slotCount) - 1 - s;
    std::size_t next = 0;
    std::size_t inFlight = 0; // submitted, not yet answered
    std::size_t prepared = 0; // handed to the ring but not yet submitted
    while (next < count || inFlight > 0 || prepared > 0) {
        while (next < count && !freeSlots.empty()) {
            io_uring_sqe *sqe = io_uring_get_sqe(&uring);
            if (!sqe)
                break;
            const unsigned slot = freeSlots.back();
            freeSlots.pop_back();
            entryOf[slot] = next;
            io_uring_prep_statx(sqe, fd, name(next), flags, mask, &answers[slot]);
            io_uring_sqe_set_data64(sqe, slot);
            ++next;
            ++prepared;
        }
        if (!submitAndWait(prepared, inFlight)) {
            giveUp(freeSlots, slotCount, name, found);
            lookUpPlain(next, count, name, found);
            return;
        }
        collect(freeSlots, inFlight, name, found);
    }
}

bool EntryLookup::Impl::submitAndWait(std::size_t &prepared, std::size_t &inFlight)
{
    // A signal, a kernel short of memory for the moment or a full
    // completion queue pass; the same failure again and again does not.
    constexpr int MostRetries = 100;
    for (int tries = 0; tries < MostRetries; ++tries) {
        int rc = 0;
        if (prepared > 0) {
            rc = io_uring_submit_and_wait(&uring, 1);
            if (rc > 0) {
                inFlight += std::size_t(rc);
                prepared -= std::min(prepared, std::size_t(rc));
                return true;
            }
        } else {
            io_uring_cqe *cqe = nullptr;
            rc = io_uring_wait_cqe(&uring, &cqe);
            if (rc == 0)
                return true;
        }
        if (rc != -EINTR && rc != -EAGAIN && rc != -EBUSY && rc != 0)
            return false;
        // Answers waiting in the queue make room for what was refused.
        if (rc == -EBUSY && io_uring_cq_ready(&uring) > 0)
            return true;
    }
    return false;
}

void EntryLookup::Impl::collect(std::vector<unsigned> &freeSlots, std::size_t &inFlight,
                                const std::function<const char *(std::size_t)> &name,
                                const std::function<void(std::size_t, const EntryInfo &)> &found)
{
    unsigned head = 0;
    unsigned seen = 0;
    io_uring_cqe *cqe = nullptr;
    io_uring_for_each_cqe(&uring, head, cqe)
    {
        const auto slot = unsigned(io_uring_cqe_get_data64(cqe));
        const std::size_t i = entryOf[slot];
        if (cqe->res == 0)
            found(i, infoOf(answers[slot], mask));
        else if (cqe->res == -ENOENT)
            found(i, {});
        else // whatever else went wrong, the plain call has the last word
            found(i, plainLookup(fd, flags, mask, name(i)));
        freeSlots.push_back(slot);
        ++seen;
    }
    io_uring_cq_advance(&uring, seen);
    inFlight -= std::min<std::size_t>(inFlight, seen);
}

void EntryLookup::Impl::giveUp(const std::vector<unsigned> &freeSlots, std::size_t slotCount,
                               const std::function<const char *(std::size_t)> &name,
                               const std::function<void(std::size_t, const EntryInfo &)> &found)
{
    // Every slot in use belongs to an entry the ring took, submitted or
    // not; whatever it does with them later is never read.
    std::vector<bool> isFree(slotCount);
    for (const unsigned s : freeSlots)
        isFree[s] = true;
    for (std::size_t s = 0; s < slotCount; ++s) {
        if (!isFree[s])
            found(entryOf[s], plainLookup(fd, flags, mask, name(entryOf[s])));
    }
    ring = false;
    abandoned = true;
}

} // namespace tabulo::platform
