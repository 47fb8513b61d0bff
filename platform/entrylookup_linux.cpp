#include "platform/entrylookup.h"

#include "core/names.h"

#include <liburing.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tabulo::platform {

namespace {

bool plainCalls = false;

// Only what a listing needs; with AT_STATX_DONT_SYNC a network file system
// answers from what it holds rather than asking its server each time.
constexpr unsigned Mask = STATX_TYPE | STATX_SIZE;
constexpr int Flags = AT_STATX_DONT_SYNC;

EntryInfo infoOf(const struct statx &st)
{
    EntryInfo info;
    info.size = st.stx_size;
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

EntryInfo plainLookup(int fd, const char *name)
{
    struct statx st;
    if (fd < 0 || ::statx(fd, name, Flags, Mask, &st) != 0)
        return {};
    return infoOf(st);
}

} // namespace

struct EntryLookup::Impl
{
    int fd = -1;
    bool ring = false;
    io_uring uring{};
    unsigned ringSize = 0;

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

EntryLookup::EntryLookup(const QString &dir)
    : m_impl(new Impl)
{
    m_impl->fd = ::open(toNative(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_impl->fd >= 0 && !plainCalls)
        m_impl->ring = m_impl->openRing();
}

EntryLookup::~EntryLookup()
{
    if (m_impl->ring)
        io_uring_queue_exit(&m_impl->uring);
    if (m_impl->fd >= 0)
        ::close(m_impl->fd);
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
    Impl &d = *m_impl;
    if (!d.ring) {
        for (std::size_t i = 0; i < count; ++i)
            found(i, plainLookup(d.fd, name(i)));
        return;
    }
    // Each lookup in flight has a slot: its entry and the kernel's answer.
    std::vector<struct statx> answers(std::min<std::size_t>(d.ringSize, count));
    std::vector<std::size_t> entryOf(answers.size());
    std::vector<unsigned> freeSlots(answers.size());
    for (unsigned s = 0; s < freeSlots.size(); ++s)
        freeSlots[s] = unsigned(freeSlots.size()) - 1 - s;
    std::size_t next = 0;
    std::size_t inFlight = 0;
    std::size_t prepared = 0; // handed to the ring but not yet submitted
    bool broken = false; // the ring refused a submission: the rest go plain
    while ((next < count && !broken) || inFlight > 0) {
        while (!broken && next < count && !freeSlots.empty()) {
            io_uring_sqe *sqe = io_uring_get_sqe(&d.uring);
            if (!sqe)
                break;
            const unsigned slot = freeSlots.back();
            freeSlots.pop_back();
            entryOf[slot] = next;
            io_uring_prep_statx(sqe, d.fd, name(next), Flags, Mask, &answers[slot]);
            io_uring_sqe_set_data64(sqe, slot);
            ++next;
            ++prepared;
        }
        int rc = 0;
        if (prepared > 0) {
            rc = io_uring_submit_and_wait(&d.uring, 1);
            if (rc >= 0) {
                inFlight += std::size_t(rc);
                prepared -= std::size_t(rc);
            }
        } else {
            io_uring_cqe *cqe = nullptr;
            rc = io_uring_wait_cqe(&d.uring, &cqe);
        }
        if (rc < 0 && rc != -EINTR && rc != -EAGAIN && rc != -EBUSY) {
            // What was handed over but never submitted goes plain, after
            // the ring has answered every lookup it took.
            broken = true;
            for (std::size_t i = next - prepared; i < next; ++i)
                found(i, plainLookup(d.fd, name(i)));
            prepared = 0;
        }
        unsigned head = 0;
        unsigned seen = 0;
        io_uring_cqe *cqe = nullptr;
        io_uring_for_each_cqe(&d.uring, head, cqe)
        {
            const auto slot = unsigned(io_uring_cqe_get_data64(cqe));
            const std::size_t i = entryOf[slot];
            if (cqe->res == 0)
                found(i, infoOf(answers[slot]));
            else if (cqe->res == -ENOENT)
                found(i, {});
            else // whatever else went wrong, the plain call has the last word
                found(i, plainLookup(d.fd, name(i)));
            freeSlots.push_back(slot);
            ++seen;
        }
        io_uring_cq_advance(&d.uring, seen);
        inFlight -= seen;
    }
    for (; next < count; ++next)
        found(next, plainLookup(d.fd, name(next)));
}

} // namespace tabulo::platform
