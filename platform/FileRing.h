#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "DirectoryHandle.h"

/// One io_uring of a thread's own, through which many small files of one
/// directory at a time are examined, opened, read and closed with no system
/// call per file and no descriptor of the process's: each file is opened into
/// a slot of the ring's own (a direct descriptor) and read into that slot's
/// buffer (registered where the locked-memory limit allows).
///
/// Only for entries listed as regular files in a directory whose entries
/// nobody but the user and root can change (DirectoryHandle::entriesSettled):
/// there an entry is opened by name without following a link, as the
/// system-call reader opens it. What is read must be a regular file: an
/// entry found to be something else is never read, also when it becomes one
/// between being examined and opened (a FIFO or socket refuses the read-ahead
/// advice that comes before the read, which ends the chain). Access times are
/// asked to stay as they were through the open's flags, wherever the owner
/// lets the user.
///
/// A file is read once, at most SlotBytes and no further than the size it
/// had when examined; one that is larger is left to the caller.
class FileRing {
public:
    static constexpr unsigned Slots = 8;
    static constexpr std::size_t SlotBytes = 64 * 1024;

    /// What became of one file.
    struct Outcome {
        enum Kind {
            Read,        // `data` holds its first `size` bytes: all of it
            NotRegular,  // not a regular file (or no longer one): never read
            TooSmall,    // smaller than the least asked for: never opened
            // Larger than the most asked for (`fileSize` bytes), a link by
            // now, or what the ring could not do (the entry gone, no right to
            // it, or the ring itself short of a worker): the system calls
            // decide.
            ReadElsewhere,
        } kind = ReadElsewhere;
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        std::int64_t fileSize = 0;
    };
    using Done = std::function<void(std::uint32_t tag, const Outcome& outcome)>;

    /// A ring, or null where io_uring cannot be had (an older kernel,
    /// kernel.io_uring_disabled, a seccomp filter, a locked-memory limit).
    static std::unique_ptr<FileRing> create();
    ~FileRing();
    FileRing(const FileRing&) = delete;
    FileRing& operator=(const FileRing&) = delete;

    /// Whether another file may be added now.
    bool hasRoom() const;
    /// Files added and not yet done.
    unsigned inFlight() const { return m_inFlight; }
    /// The ring failed once; it takes no more files.
    bool broken() const { return m_broken; }

    /// Starts on the entry `name` of `directory` (both must stay valid until
    /// the file is done): `tag` comes back with its outcome. Files smaller
    /// than `least` bytes are never opened (TooSmall); those larger than
    /// `most` (at most SlotBytes) are left to the caller (ReadElsewhere).
    void add(const DirectoryHandle& directory, const char* name, std::uint32_t tag,
             std::int64_t least, std::int64_t most);

    /// Submits what was added and waits until at least one file is done;
    /// `done` is called for every file done by then, its data valid only
    /// during the call.
    void complete(const Done& done);

private:
    struct Slot;
    FileRing();
    bool setUp();
    void submitStatx(unsigned slot);
    void submitRead(unsigned slot);
    void submitClose(unsigned slot);
    void settle(unsigned slot, const Done& done);

    struct Ring;
    std::unique_ptr<Ring> m_ring;
    std::unique_ptr<Slot[]> m_slots;
    unsigned m_inFlight = 0;
    unsigned m_closesInFlight = 0;
    bool m_broken = false;
};
