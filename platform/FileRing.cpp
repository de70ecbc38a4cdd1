#include "FileRing.h"

#include <fcntl.h>
#include <liburing.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include "AccessTime.h"

namespace {

// As the system-call reader opens an entry listed as a regular file in a
// settled directory: no link followed, no blocking, no terminal taken over.
// (A direct descriptor is never inherited: O_CLOEXEC is refused.)
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

// openat2's flag that opens a regular file and nothing else (new kernels;
// older ones refuse the flag itself with EINVAL): anything else fails with
// EFTYPE before it is opened, so no device's open runs and nothing but a
// regular file is ever read. Defined here for headers that lack it.
constexpr std::uint64_t RegularOnly = std::uint64_t(1) << 32;
constexpr int NotRegularError = 134;  // EFTYPE

#ifdef FERRIT_TEST_SEAMS
std::atomic<bool> regularOnlyIgnored{false};
#endif

// Whether the kernel knows the flag: it refuses "/" for what it is, a
// directory, where it does. Asked once.
bool kernelOpensRegularOnly() {
    static const bool known = [] {
        open_how how{};
        how.flags = O_RDONLY | O_CLOEXEC | RegularOnly;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
        if (fd >= 0) {
            ::close(static_cast<int>(fd));
            return false;
        }
        return errno == NotRegularError;
    }();
    return known;
}

// Whether a ring made now opens regular files only: where the kernel can,
// but while a test has rings open as on a kernel that cannot.
bool ringsOpenRegularOnly() {
#ifdef FERRIT_TEST_SEAMS
    if (regularOnlyIgnored.load()) return false;
#endif
    return kernelOpensRegularOnly();
}

// Each slot's buffer, and past it the byte the second read goes to.
constexpr std::size_t SlotStride = FileRing::SlotBytes + 4096;

// Below this many processes and threads for the user, the kernel's workers
// of the ring (which count against the limit) may not be had when a file's
// open or read has to wait, and the kernel then tries again and again,
// slowly: the system calls are quicker. A desktop user has hundreds.
constexpr rlim_t LeastProcesses = 4096;

// A wait for eight files whose pages are cached takes some tens of
// microseconds (a hundredth of them over 400 here); where the pages come
// from the disk, most take longer than this.
constexpr auto DiskWait = std::chrono::microseconds(500);

// Where the files come from the disk, the ring takes those done this often
// and puts others in their slots, not waiting for the slowest of them all.
constexpr long DiskWaitSliceNs = 300 * 1000;

// A kernel's transient refusal (EAGAIN, EBUSY) is asked again this often,
// after a pause that grows from 1 ms.
constexpr int Refusals = 4;

// A signal now and then interrupts a wait; a wait interrupted this many times
// in a row, with nothing done in between, is a ring that cannot wait (a
// sandbox's filter failing io_uring_enter itself, say).
constexpr unsigned Interruptions = 16;

enum Op : std::uint64_t { Open, Advise, ReadOp, Probe, Close, CloseAlone, Ops };

std::uint64_t userData(unsigned slot, Op op) { return std::uint64_t(slot) * Ops + op; }

bool workersMayStarve() {
    if (::getuid() == 0) return false;  // root's processes are not held to the limit
    rlimit limit{};
    return ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           limit.rlim_cur < LeastProcesses;
}

}  // namespace

struct FileRing::Ring {
    io_uring ring{};
    bool live = false;                 // set up, to be torn down
    bool buffersRegistered = false;    // those of the first WarmSlots
    std::uint64_t regularOnly = 0;     // RegularOnly where the kernel knows it
    unsigned char* buffers = nullptr;  // Slots * SlotStride, mapped
    std::uint64_t prepared = 0;        // operations put on the ring
    std::uint64_t completed = 0;       // and those whose completion came back

    unsigned char* buffer(unsigned slot) const { return buffers + slot * SlotStride; }
    io_uring_sqe* next() {
        ++prepared;
        return io_uring_get_sqe(&ring);
    }
    ~Ring() {
        // Operations the kernel took and has not finished (the ring failed
        // under them) finish after the ring is closed. Registered buffers
        // are pinned pages the kernel lets go of itself; plain ones may be
        // written yet, so the addresses stay reserved, without memory, and
        // a late read lands in nothing the program uses since.
        const bool unfinished =
            live && prepared - completed > static_cast<std::uint64_t>(io_uring_sq_ready(&ring));
        if (live) io_uring_queue_exit(&ring);
        if (!buffers) return;
        if (unfinished)
            ::mmap(buffers, Slots * SlotStride, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        else
            ::munmap(buffers, Slots * SlotStride);
    }
};

struct FileRing::Slot {
    enum State { Free, Reading, Closing } state = Free;
    std::uint32_t tag = 0;
    DirectoryHandle directory;
    const char* name = nullptr;
    std::int64_t most = 0;
    bool noAtime = false;
    open_how how{};        // read by the kernel when the open is submitted
    unsigned pending = 0;  // completions still to come
    int result[Ops] = {};
};

FileRing::FileRing() = default;
FileRing::~FileRing() = default;

std::unique_ptr<FileRing> FileRing::create() {
    if (workersMayStarve()) return nullptr;
    std::unique_ptr<FileRing> ring(new (std::nothrow) FileRing);
    if (!ring || !ring->setUp()) return nullptr;
    return ring;
}

// The ring is the calling thread's: each file's work is run when that
// thread waits for completions, not by a thread of the kernel's.
bool FileRing::setUp() {
    m_ring = std::make_unique<Ring>();
    const unsigned entries = 128;  // every slot's chain of five, and closes
    int rc = -EINVAL;
    for (const unsigned flags : {unsigned(IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN),
                                 unsigned(IORING_SETUP_COOP_TASKRUN), 0u}) {
        rc = io_uring_queue_init(entries, &m_ring->ring, flags);
        if (rc != -EINVAL) break;
    }
    if (rc < 0) return false;
    m_ring->live = true;
    if (ringsOpenRegularOnly()) m_ring->regularOnly = RegularOnly;
    if (io_uring_register_files_sparse(&m_ring->ring, Slots) < 0) return false;
    void* buffers = ::mmap(nullptr, Slots * SlotStride, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffers == MAP_FAILED) return false;
    m_ring->buffers = static_cast<unsigned char*>(buffers);
    iovec slots[WarmSlots];
    for (unsigned i = 0; i < WarmSlots; ++i) slots[i] = {m_ring->buffer(i), SlotStride};
    // Registered buffers count against the locked-memory limit; without them
    // the reads copy as well, a little slower.
    m_ring->buffersRegistered = io_uring_register_buffers(&m_ring->ring, slots, WarmSlots) == 0;
    m_slots = std::make_unique<Slot[]>(Slots);
    return true;
}

bool FileRing::hasRoom() const { return m_inFlight + m_closesInFlight < m_width; }

void FileRing::add(const DirectoryHandle& directory, const char* name, std::uint32_t tag,
                   std::int64_t most) {
    unsigned slot = 0;
    while (m_slots[slot].state != Slot::Free) ++slot;
    Slot& s = m_slots[slot];
    s.tag = tag;
    s.directory = directory;
    s.name = name;
    s.most = std::clamp<std::int64_t>(most, 1, static_cast<std::int64_t>(SlotBytes));
    // The files in the user's own directory are most likely the user's, as
    // the system-call reader reckons; a refusal drops the flag.
    s.noAtime =
        accesstime::openFlag(true) != 0 && (directory.keepsAnyAccessTime || directory.ownedByUser);
    ++m_inFlight;
    submitRead(slot);
}

// Opened into the slot without crossing a mount, as a regular file only
// where the kernel can refuse anything else, and advised where it cannot
// (which a FIFO or socket refuses, ending the chain before the read); read
// into the slot's buffer from the file's position, read once more from
// where that read ended, and closed whatever the reads gave: a short read
// ends an ordinary link.
void FileRing::submitRead(unsigned slot) {
    Slot& s = m_slots[slot];
    s.state = Slot::Reading;
    Ring& r = *m_ring;
    s.pending = r.regularOnly ? 4 : 5;
    s.how = {};
    s.how.flags =
        static_cast<std::uint64_t>(OpenFlags | (s.noAtime ? accesstime::openFlag(true) : 0)) |
        r.regularOnly;
    s.how.resolve = RESOLVE_NO_XDEV;
    io_uring_sqe* sqe = r.next();
    io_uring_prep_openat2_direct(sqe, s.directory.fd, s.name, &s.how, slot);
    sqe->flags |= IOSQE_IO_LINK;
    sqe->user_data = userData(slot, Open);
    if (!r.regularOnly) {
        sqe = r.next();
        io_uring_prep_fadvise(sqe, static_cast<int>(slot), 0, 0, POSIX_FADV_NORMAL);
        sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK;
        sqe->user_data = userData(slot, Advise);
    }
    const auto fd = static_cast<int>(slot);
    const auto length = static_cast<unsigned>(s.most);
    const auto atPosition = static_cast<std::uint64_t>(-1);
    unsigned char* const buffer = r.buffer(slot);
    for (const Op op : {ReadOp, Probe}) {
        unsigned char* const to = op == ReadOp ? buffer : buffer + SlotBytes;
        const unsigned n = op == ReadOp ? length : 1;
        sqe = r.next();
        if (r.buffersRegistered && slot < WarmSlots)
            io_uring_prep_read_fixed(sqe, fd, to, n, atPosition, fd);
        else
            io_uring_prep_read(sqe, fd, to, n, atPosition);
        sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        sqe->user_data = userData(slot, op);
    }
    sqe = r.next();
    io_uring_prep_close_direct(sqe, slot);
    sqe->user_data = userData(slot, Close);
}

void FileRing::submitClose(unsigned slot) {
    Slot& s = m_slots[slot];
    s.state = Slot::Closing;
    s.pending = 1;
    ++m_closesInFlight;
    io_uring_sqe* sqe = m_ring->next();
    io_uring_prep_close_direct(sqe, slot);
    sqe->user_data = userData(slot, CloseAlone);
}

// Waits for every operation out, not the first one only: each link of a
// chain runs as the kernel's work for this thread when it waits, so a wait
// that ends at the first completion would take a round trip per link. From
// the disk, where the links wait for the disk instead, for a slice at most.
void FileRing::complete(const Done& done) {
    io_uring* ring = &m_ring->ring;
    const auto out = static_cast<unsigned>(m_ring->prepared - m_ring->completed);
    const auto start = std::chrono::steady_clock::now();
    for (int refused = 0;;) {
        int rc;
        // A wait bounded in time takes no entry of the ring only where the
        // kernel takes the bound with the wait itself.
        if (m_width == Slots && (m_ring->ring.features & IORING_FEAT_EXT_ARG)) {
            __kernel_timespec slice{0, DiskWaitSliceNs};
            io_uring_cqe* first = nullptr;
            rc = io_uring_submit_and_wait_timeout(ring, &first, out, &slice, nullptr);
            if (rc == -ETIME) rc = 0;
        } else {
            rc = io_uring_submit_and_wait(ring, out);
        }
        if (rc >= 0) break;
        if (rc == -EINTR) {
            // Back to the caller, who asks whether to go on before the next wait.
            if (reap(done))
                m_interruptions = 0;
            else if (++m_interruptions > Interruptions)
                fail(done);
            return;
        }
        // Short of memory for a moment, or completions not taken yet: the
        // ones there are taken first, and then it is asked again.
        if ((rc != -EAGAIN && rc != -EBUSY) || ++refused > Refusals) {
            fail(done);
            return;
        }
        if (reap(done)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << (refused - 1)));
    }
    m_interruptions = 0;
    // Two long waits in a row: the disk, not a moment without a core.
    if (m_width < Slots) {
        m_slowWaits = std::chrono::steady_clock::now() - start >= DiskWait ? m_slowWaits + 1 : 0;
        if (m_slowWaits >= 2) m_width = Slots;
    }
    reap(done);
}

// Settles the completions there are; whether there were any.
bool FileRing::reap(const Done& done) {
    io_uring* ring = &m_ring->ring;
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
    m_ring->completed += seen;
    return seen > 0;
}

void FileRing::giveUp(const Done& done) { fail(done); }

bool FileRing::opensRegularFilesOnly() { return kernelOpensRegularOnly(); }

#ifdef FERRIT_TEST_SEAMS
void FileRing::ignoreRegularOnlyOpen(bool on) { regularOnlyIgnored = on; }
#endif

// What the ring had not done yet is read the other way; the ring is torn
// down with its slots and buffers.
void FileRing::fail(const Done& done) {
    for (unsigned slot = 0; slot < Slots; ++slot) {
        Slot& s = m_slots[slot];
        const bool reading = s.state == Slot::Reading;
        s.state = Slot::Free;
        if (!reading) continue;
        --m_inFlight;
        done(s.tag, Outcome{Outcome::ReadElsewhere});
    }
    m_closesInFlight = 0;
    m_ring.reset();
    m_slots.reset();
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
        case Slot::Reading: {
            if (s.result[Open] == -EPERM && s.noAtime) {
                s.noAtime = false;  // an owner the process may not speak for
                submitRead(slot);
                return;
            }
            if (s.result[Open] == -NotRegularError) {
                outcome.kind = Outcome::Examine;
                break;
            }
            // A link or a mount point by now, gone, or not the user's to
            // read: the system calls examine it.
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
            // Read whole only where the second read found the end.
            if (s.result[ReadOp] < 0 || s.result[Probe] != 0) break;
            outcome = {Outcome::Read, m_ring->buffer(slot),
                       static_cast<std::size_t>(s.result[ReadOp]), m_ring->regularOnly != 0};
            break;
        }
    }
    s.state = Slot::Free;
    --m_inFlight;
    done(s.tag, outcome);
}
