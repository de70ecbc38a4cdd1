#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "DirectoryHandle.h"

/// One io_uring of a thread's own, through which many small files of one
/// directory at a time are opened, read and closed with no system call per
/// file and no descriptor of the process's: each file is opened into a slot
/// of the ring's own (a direct descriptor) and read into that slot's buffer
/// (registered where the locked-memory limit allows).
///
/// Only for entries listed as regular files in a directory whose entries
/// nobody but the user and root can change (DirectoryHandle::entriesSettled),
/// on a file system that stores its files itself: there an entry is opened
/// by name without following a link, as the system-call reader opens it.
/// Nothing is looked up before the open: what decides the read comes from
/// the file opened and from the read itself.
/// - The open never crosses a mount, so the file lies on the directory's own
///   file system (a file mounted over the entry, maybe a kernel's, is left
///   to the system calls, which examine its device).
/// - Where the kernel can, the open refuses all but a regular file (openat2's
///   regular-only flag): no FIFO, socket or device swapped in is opened, and
///   what the open refused (a link by now, maybe to a file) is left to the
///   system calls' examination, which opens nothing but a regular file.
///   Elsewhere a FIFO or socket refuses the read-ahead advice that comes
///   before the read, which ends the chain: it is never read. A device,
///   which only root can put there, passes every check the ring can make
///   on a direct descriptor without a worker of the kernel's or a descriptor
///   of the process's for each file, and is read as a file is: its outcome
///   says so (Outcome::regular false), and the caller lists a file found in
///   such a read only where the directory's entries have not changed since
///   they were listed as regular files (DirectoryChange), or else once the
///   system calls have found the text in the regular file they open.
/// - The size is what the read finds: the file is read once, at most `most`
///   bytes, and then once more; only where that second read returns no byte
///   was the whole file read. A larger file is left to the caller. One
///   whose pages are not cached is read from the disk all the same: the
///   kernel goes on with the read when the pages come in, and the ring
///   meanwhile has its other files in flight.
/// Access times are asked to stay as they were through the open's flags,
/// where the owner lets the user, and the flag is dropped where refused.
///
/// The ring never waits on a kernel worker of its own on a warm cache; where
/// the user's process limit (RLIMIT_NPROC) is low enough to starve those
/// workers, no ring is made at all.
class FileRing {
public:
    /// Files in flight at most. A ring starts with WarmSlots of them, their
    /// buffers registered; once two waits in a row have taken long enough
    /// (half a millisecond) to show the files coming from the disk rather
    /// than the page cache, it keeps all Slots in flight from then on, the
    /// others read into plain buffers: more reads queued for the disk at
    /// once, and no pages pinned for them where every file is cached.
    static constexpr unsigned Slots = 16;
    static constexpr unsigned WarmSlots = 8;
    static constexpr std::size_t SlotBytes = 64 * 1024;

    /// What became of one file.
    struct Outcome {
        enum Kind {
            Read,        // `data` holds its `size` bytes: all of it
            NotRegular,  // not a regular file (or no longer one): never read
            // The open found no regular file: a link by now, or a FIFO,
            // socket or device, none of them opened. The system calls
            // examine it before they open anything (a link may lead to one).
            Examine,
            // Larger than the most asked for, not cached, a link or a mount
            // point by now, or what the ring could not do (the entry gone, no
            // right to it, the ring failed): the system calls decide.
            ReadElsewhere,
        } kind = ReadElsewhere;
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        /// Read: the open made sure that it was a regular file. Where the
        /// kernel cannot, a device swapped in (by root) is read as a file
        /// is, and what it holds must not make it a result.
        bool regular = false;
    };
    using Done = std::function<void(std::uint32_t tag, const Outcome& outcome)>;

    /// A ring, or null where io_uring cannot be had (an older kernel,
    /// kernel.io_uring_disabled, a seccomp filter, a locked-memory limit) or
    /// would starve for kernel workers (a low RLIMIT_NPROC).
    static std::unique_ptr<FileRing> create();
    ~FileRing();
    FileRing(const FileRing&) = delete;
    FileRing& operator=(const FileRing&) = delete;

    /// Whether another file may be added now.
    bool hasRoom() const;
    /// Files added and not yet done.
    unsigned inFlight() const { return m_inFlight; }
    /// The ring failed; it is torn down, its buffers freed, and it takes no
    /// more files.
    bool broken() const { return !m_ring; }

    /// Starts on the entry `name` of `directory` (both must stay valid until
    /// the file is done): `tag` comes back with its outcome. Files larger
    /// than `most` bytes (at most SlotBytes) are left to the caller.
    void add(const DirectoryHandle& directory, const char* name, std::uint32_t tag,
             std::int64_t most);

    /// Submits what was added and waits: until everything submitted so far
    /// has come back, or, once the ring keeps all Slots in flight and where
    /// the kernel takes a bound with the wait, for 300 microseconds at most,
    /// so that the files done make room for others while the slowest still
    /// wait. `done` is called for every file done, its data valid only during
    /// the call. Files may still be in flight on return (a wide ring's, one
    /// whose open is tried again without keeping its access time): the caller
    /// calls again while inFlight() says so. A transient refusal of the
    /// kernel (EAGAIN, EBUSY) is tried again; a lasting one breaks the ring,
    /// and the files it had are done as ReadElsewhere. A wait interrupted by a
    /// signal returns early, so that the caller can ask whether to go on
    /// before it calls again; one interrupted again and again, with nothing
    /// done, breaks the ring.
    void complete(const Done& done);

    /// Whether the kernel lets the ring's open refuse all but a regular file.
    static bool opensRegularFilesOnly();
    /// Test seam, in test builds only (ferrit_platform_seams): rings made
    /// while it is on open as on a kernel that cannot.
    static void ignoreRegularOnlyOpen(bool on);

    /// Stops waiting for the files in flight: they are done as
    /// ReadElsewhere, and the ring is torn down (what the kernel still does
    /// for them lands nowhere the program uses).
    void giveUp(const Done& done);

private:
    struct Slot;
    FileRing();
    bool setUp();
    void submitRead(unsigned slot);
    void submitClose(unsigned slot);
    bool reap(const Done& done);
    void settle(unsigned slot, const Done& done);
    void fail(const Done& done);

    struct Ring;
    std::unique_ptr<Ring> m_ring;
    std::unique_ptr<Slot[]> m_slots;
    unsigned m_inFlight = 0;
    unsigned m_closesInFlight = 0;
    unsigned m_width = WarmSlots;  // files in flight at most now
    unsigned m_slowWaits = 0;      // waits in a row that took long
    unsigned m_interruptions = 0;  // waits in a row interrupted with nothing done
};
