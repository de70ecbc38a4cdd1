#include "FileRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <linux/stat.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "AccessTime.h"

namespace {

// As the system-call reader opens an entry listed as a regular file in a
// settled directory: no link followed, no blocking, no terminal taken over.
// (A direct descriptor is never inherited: O_CLOEXEC is refused.)
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
constexpr unsigned StatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE;

enum Op : std::uint64_t { Statx, Open, Advise, ReadOp, Close, CloseAlone, Ops };

std::uint64_t userData(unsigned slot, Op op) { return std::uint64_t(slot) * Ops + op; }

}  // namespace

struct FileRing::Ring {
    io_uring ring{};
    bool live = false;  // set up, to be torn down
    bool buffersRegistered = false;
    unsigned char* buffers = nullptr;  // Slots * SlotBytes, page-aligned
    ~Ring() {
        if (live) io_uring_queue_exit(&ring);
        std::free(buffers);
    }
};

struct FileRing::Slot {
    enum State { Free, Examining, Reading, Closing } state = Free;
    std::uint32_t tag = 0;
    DirectoryHandle directory;
    const char* name = nullptr;
    std::int64_t least = 0;
    std::int64_t most = 0;
    bool noAtime = false;
    unsigned pending = 0;  // completions still to come
    int result[Ops] = {};
    struct statx examined {};
};

FileRing::FileRing() = default;
FileRing::~FileRing() = default;

std::unique_ptr<FileRing> FileRing::create() {
    std::unique_ptr<FileRing> ring(new (std::nothrow) FileRing);
    if (!ring || !ring->setUp()) return nullptr;
    return ring;
}

// The ring is the calling thread's: each file's work is run when that
// thread waits for completions, not by a thread of the kernel's.
bool FileRing::setUp() {
    m_ring = std::make_unique<Ring>();
    const unsigned entries = 64;  // every slot's chain of four, and closes
    int rc = -EINVAL;
    for (const unsigned flags : {unsigned(IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN),
                                 unsigned(IORING_SETUP_COOP_TASKRUN), 0u}) {
        rc = io_uring_queue_init(entries, &m_ring->ring, flags);
        if (rc != -EINVAL) break;
    }
    if (rc < 0) return false;
    m_ring->live = true;
    if (io_uring_register_files_sparse(&m_ring->ring, Slots) < 0) return false;
    m_ring->buffers = static_cast<unsigned char*>(std::aligned_alloc(4096, Slots * SlotBytes));
    if (!m_ring->buffers) return false;
    iovec buffers[Slots];
    for (unsigned i = 0; i < Slots; ++i) buffers[i] = {m_ring->buffers + i * SlotBytes, SlotBytes};
    // Registered buffers count against the locked-memory limit; without them
    // the reads copy as well, a little slower.
    m_ring->buffersRegistered = io_uring_register_buffers(&m_ring->ring, buffers, Slots) == 0;
    m_slots = std::make_unique<Slot[]>(Slots);
    return true;
}

bool FileRing::hasRoom() const { return m_inFlight + m_closesInFlight < Slots; }

void FileRing::add(const DirectoryHandle& directory, const char* name, std::uint32_t tag,
                   std::int64_t least, std::int64_t most) {
    unsigned slot = 0;
    while (m_slots[slot].state != Slot::Free) ++slot;
    Slot& s = m_slots[slot];
    s.tag = tag;
    s.directory = directory;
    s.name = name;
    s.least = least;
    s.most = std::min(most, static_cast<std::int64_t>(SlotBytes));
    ++m_inFlight;
    submitStatx(slot);
}

void FileRing::submitStatx(unsigned slot) {
    Slot& s = m_slots[slot];
    s.state = Slot::Examining;
    s.pending = 1;
    io_uring_sqe* sqe = io_uring_get_sqe(&m_ring->ring);
    io_uring_prep_statx(sqe, s.directory.fd, s.name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                        StatxMask, &s.examined);
    sqe->user_data = userData(slot, Statx);
}

// Opened into the slot, advised (which a FIFO or socket refuses, ending the
// chain before the read), read into the slot's buffer, and closed whatever
// the read gave: a short read ends an ordinary link.
void FileRing::submitRead(unsigned slot) {
    Slot& s = m_slots[slot];
    s.state = Slot::Reading;
    s.pending = 4;
    io_uring* ring = &m_ring->ring;
    const int flags = OpenFlags | (s.noAtime ? accesstime::openFlag(true) : 0);
    io_uring_sqe* sqe = io_uring_get_sqe(ring);
    io_uring_prep_openat_direct(sqe, s.directory.fd, s.name, flags, 0, slot);
    sqe->flags |= IOSQE_IO_LINK;
    sqe->user_data = userData(slot, Open);
    sqe = io_uring_get_sqe(ring);
    io_uring_prep_fadvise(sqe, static_cast<int>(slot), 0, 0, POSIX_FADV_NORMAL);
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK;
    sqe->user_data = userData(slot, Advise);
    sqe = io_uring_get_sqe(ring);
    unsigned char* const buffer = m_ring->buffers + slot * SlotBytes;
    const auto length = static_cast<unsigned>(
        std::min<std::uint64_t>(s.examined.stx_size, static_cast<std::uint64_t>(s.most)));
    if (m_ring->buffersRegistered)
        io_uring_prep_read_fixed(sqe, static_cast<int>(slot), buffer, length, 0,
                                 static_cast<int>(slot));
    else
        io_uring_prep_read(sqe, static_cast<int>(slot), buffer, length, 0);
    sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    sqe->user_data = userData(slot, ReadOp);
    sqe = io_uring_get_sqe(ring);
    io_uring_prep_close_direct(sqe, slot);
    sqe->user_data = userData(slot, Close);
}

void FileRing::submitClose(unsigned slot) {
    Slot& s = m_slots[slot];
    s.state = Slot::Closing;
    s.pending = 1;
    ++m_closesInFlight;
    io_uring_sqe* sqe = io_uring_get_sqe(&m_ring->ring);
    io_uring_prep_close_direct(sqe, slot);
    sqe->user_data = userData(slot, CloseAlone);
}

void FileRing::complete(const Done& done) {
    io_uring* ring = &m_ring->ring;
    int rc;
    do rc = io_uring_submit_and_wait(ring, 1);
    while (rc == -EINTR);
    if (rc < 0) {
        // The ring failed: what it has not read yet is read the other way,
        // and it is used no more. It is never torn down either: the kernel
        // may still be working into its buffers.
        m_broken = true;
        static_cast<void>(m_ring.release());
        for (unsigned slot = 0; slot < Slots; ++slot) {
            Slot& s = m_slots[slot];
            if (s.state == Slot::Examining || s.state == Slot::Reading) {
                s.state = Slot::Free;
                --m_inFlight;
                done(s.tag, Outcome{Outcome::ReadElsewhere});
            }
        }
        return;
    }
    unsigned head;
    unsigned seen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(ring, head, cqe) {
        ++seen;
        const auto slot = static_cast<unsigned>(cqe->user_data / Ops);
        const auto op = static_cast<Op>(cqe->user_data % Ops);
        Slot& s = m_slots[slot];
        s.result[op] = cqe->res;
        if (--s.pending == 0) settle(slot, done);
    }
    io_uring_cq_advance(ring, seen);
}

void FileRing::settle(unsigned slot, const Done& done) {
    Slot& s = m_slots[slot];
    Outcome outcome;
    switch (s.state) {
        case Slot::Free:
            return;
        case Slot::Closing:
            s.state = Slot::Free;
            --m_closesInFlight;
            return;
        case Slot::Examining: {
            if (s.result[Statx] < 0) break;
            const struct statx& st = s.examined;
            if (S_ISLNK(st.stx_mode)) {
                // It has become a link since it was listed: followed, as
                // the system-call reader follows it.
                outcome.kind = Outcome::ReadElsewhere;
                break;
            }
            if (!S_ISREG(st.stx_mode)) {
                outcome.kind = Outcome::NotRegular;
                break;
            }
            const auto size = static_cast<std::int64_t>(st.stx_size);
            if (size < s.least) {
                outcome.kind = Outcome::TooSmall;
                break;
            }
            if (size > s.most) {
                outcome = {Outcome::ReadElsewhere, nullptr, 0, size};
                break;
            }
            // The user's own file, or any with CAP_FOWNER: its access time
            // is asked to stay at the open, as the system-call reader asks.
            s.noAtime = accesstime::openFlag(true) != 0 &&
                        (s.directory.keepsAnyAccessTime || st.stx_uid == s.directory.user);
            submitRead(slot);
            return;
        }
        case Slot::Reading: {
            if (s.result[Open] == -EPERM && s.noAtime) {
                s.noAtime = false;  // an owner the process may not speak for after all
                submitRead(slot);
                return;
            }
            if (s.result[Open] == -ELOOP) {
                outcome.kind = Outcome::ReadElsewhere;  // a link by now, as above
                break;
            }
            if (s.result[Open] < 0) break;
            if (s.result[Close] == -ECANCELED) {
                // The chain ended before the read. A FIFO or socket refuses
                // the advice; anything else is left to the system calls.
                outcome.kind =
                    s.result[Advise] == -ESPIPE ? Outcome::NotRegular : Outcome::ReadElsewhere;
                --m_inFlight;
                submitClose(slot);
                done(s.tag, outcome);
                return;
            }
            if (s.result[ReadOp] < 0) break;
            outcome = {Outcome::Read, m_ring->buffers + slot * SlotBytes,
                       static_cast<std::size_t>(s.result[ReadOp]),
                       static_cast<std::int64_t>(s.examined.stx_size)};
            break;
        }
    }
    s.state = Slot::Free;
    --m_inFlight;
    done(s.tag, outcome);
}
