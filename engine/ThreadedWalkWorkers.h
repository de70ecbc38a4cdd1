#pragma once

// The threaded walk's workers: each takes a task (a listing, a piece of a
// directory's files, a part of a large file, a finding to be made again),
// does it without the mutex, and publishes what it made. They run on the
// threads run() starts and nowhere else; the caller only reads the count of
// files they read on their rings. The protocol is described in ThreadedWalk.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ArchiveMembers.h"
#include "FileExaminer.h"
#include "OpenDirectory.h"
#include "ThreadedWalkShared.h"
#include "WalkNode.h"

class ThreadedWalkWorkers {
public:
    ThreadedWalkWorkers(ThreadedWalkShared& shared, std::size_t blockSize,
                        FileExaminer::Reading reading);
    ThreadedWalkWorkers(const ThreadedWalkWorkers&) = delete;
    ThreadedWalkWorkers& operator=(const ThreadedWalkWorkers&) = delete;

    /// Worker `worker`'s thread: work() takes tasks until the walk is over,
    /// then leave() says that it has left.
    void work(unsigned worker);
    void leave(unsigned worker);

    /// Files read through io_uring so far, by all workers: read as it stands
    /// (a worker let go of may still be finishing its batch, on its ring too).
    std::uint64_t readOnRing() const;
    /// Once every worker has left: the process's descriptor directory, which
    /// the walk's files were opened through, is closed.
    void closeProcessHandles() { m_processHandles.close(); }

private:
    struct Listing {
        OpenDirectory directory;
        std::uint32_t pieces = 0;  // of the files to be examined
    };
    Listing list(WalkNode& node, const OpenDirectory* parent, bool parentFellShort,
                 int parentError);
    OpenDirectory open(WalkNode& node, const OpenDirectory* parent, bool& fellShort, int& error);
    void listEntries(WalkNode& node, Listing& made);
    void dropListing(WalkNode& node, Listing& made);
    void install(WalkNode& node, const OpenDirectory* parent, Listing made);
    void examine(WalkNode& node, std::uint32_t first, std::uint32_t count, unsigned worker);
    void examineFiles(WalkNode& node, std::uint32_t first, std::uint32_t count,
                      FileExaminer& examiner);
    void examineWithArchives(WalkNode& node, std::uint32_t first, std::uint32_t count,
                             unsigned worker);
    std::uint16_t examineArchive(WalkNode& node, std::uint32_t i, const DirectoryHandle& handle,
                                 bool fold, unsigned worker);
    DirectoryHandle handleOf(const OpenDirectory& directory, const WalkNode& node) const;
    void recheck(const ThreadedWalkShared::Recheck& wanted, const OpenDirectory* directory,
                 bool fellShort, unsigned worker);
    bool giveBackHandles();

    ThreadedWalkShared& m_shared;
    std::vector<FileExaminer> m_examiners;   // one per worker
    std::vector<ArchiveMembers> m_archives;  // one per worker, searching in archives
    ProcessHandles m_processHandles;         // for the run
};
