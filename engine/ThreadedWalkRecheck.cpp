// A finding a worker made ahead with the other fold setting (the user
// changed it meanwhile) is made again by the caller, with the setting that
// holds for the directory.

#include <vector>

#include "ThreadedWalkState.h"

Finding ThreadedWalk::State::examineAgain(WalkNode& node, std::size_t i, bool fold) {
    const OpenDirectory* directory = nullptr;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex);
        directory = handles.acquire(node);
    }
    Finding finding = Finding::NotFound;
    if (directory) {
        DirectoryHandle handle = directory->handle();
        handle.handlesFd = processHandles.fd();
        finding = findingOf(consumerExaminer.examine(handle, node.files[i], fold, [this] {
            stopCheck();
            return cut.load();
        }));
    }
    std::vector<OpenDirectory> toClose;
    std::lock_guard<AdaptiveMutex> lock(mutex);
    if (directory) handles.release(node);
    handles.closeIfIdle(node);
    toClose = handles.closeLater();
    return finding;
}
