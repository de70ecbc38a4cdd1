// A finding a worker made ahead with the other fold setting (the user
// changed it meanwhile) is made again with the setting that holds for the
// directory: by a worker, as every other, while the caller waits for it.

#include "ThreadedWalkState.h"

Finding ThreadedWalk::State::examineAgain(WalkNode& node, std::size_t i, bool fold) {
    std::atomic<std::uint8_t>& stored = node.findings[i];
    std::unique_lock<AdaptiveMutex> lock(mutex);
    stored.store(0);
    rechecks.push_back({&node, static_cast<std::uint32_t>(i), fold});
    wakeWorkers(1);
    if (!waitFor(lock, placeOf(node), &stored, [&stored] { return stored.load() != 0; }))
        return Finding::NotFound;  // the program is ending
    return findingOf(stored.load());
}

// The worker's side, without the mutex: `directory` is the node's handle,
// acquired for it; none where it could not be had (gone, or another
// directory by now: nothing found; for want of descriptors: a failure).
void ThreadedWalk::State::recheck(const Recheck& wanted, const OpenDirectory* directory,
                                  bool fellShort, FileExaminer& examiner) {
    Finding finding = fellShort ? Finding::Failed : Finding::NotFound;
    if (directory) {
        DirectoryHandle handle = directory->handle();
        handle.handlesFd = processHandles.fd();
        finding = findingOf(examiner.examine(handle, wanted.node->files[wanted.index], wanted.fold,
                                             [this] { return cut.load(); }));
    }
    std::atomic<std::uint8_t>& stored = wanted.node->findings[wanted.index];
    stored.store(static_cast<std::uint8_t>(finding) | (wanted.fold ? FoldBit : 0));
    wakeCaller(&stored);
}
