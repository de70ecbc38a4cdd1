// The threaded walk's caller: the walk in its order, depth first, taking
// what the workers made, making every report itself.

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "ThreadedWalkState.h"

namespace {

// What the caller waits for is mostly a few microseconds away (one worker
// reading the next small file): it looks for it a while before it sleeps,
// which spares both threads a trip through the scheduler for every file (a
// third of a search on one thread); less and less often, so as not to pull
// the line the worker writes its findings to away from it each time.
constexpr int SpinPauses = 2000;
constexpr int MostPausesBetweenLooks = 32;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

template <typename Ready>
bool spinFor(const Ready& ready) {
    for (int paused = 0, step = 1; paused < SpinPauses;
         paused += step, step = std::min(2 * step, MostPausesBetweenLooks)) {
        if (ready()) return true;
        for (int i = 0; i < step; ++i) relax();
    }
    return ready();
}

bool hasLetters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

void ThreadedWalk::State::stopCheck() {
    if (sink.stopScan()) cut = true;
}

// Waits until `ready` (asked with the mutex held), letting the workers know
// what is needed now. Every WaitSlice it tells the sink that it waits (a
// front brings out what it has: nothing found waits on a later file) and
// asks it whether to stop, which keeps a window answering. False when the
// program is ending (the sink said so between blocks): then nothing is
// waited for any more, since what is waited for may be a read that never
// returns.
bool ThreadedWalk::State::waitFor(std::unique_lock<AdaptiveMutex>& lock, const WalkPlace& place,
                                  const void* what, const std::function<bool()>& ready) {
    if (ready()) return true;
    tasks.need(place);
    wakeWorkers(1);
    while (!ready()) {
        if (cut.load()) {
            abandoned = true;
            return false;
        }
        awaited.store(what);
        const std::cv_status status =
            ready() ? std::cv_status::no_timeout : findingsReady.wait_for(lock, WaitSlice);
        awaited.store(nullptr);
        if (status == std::cv_status::timeout) {
            lock.unlock();
            sink.waiting();
            stopCheck();
            lock.lock();
        }
    }
    return true;
}

// `directory` is the node's text: the first directory's and the names down
// to it, each ending in '/'.
bool ThreadedWalk::State::visit(WalkNode& node, const std::string& directory) {
    if (stopped || sink.enterDirectory()) {
        stopped = true;
        return false;
    }
    ++counters.DirCount;
    // Taken once per directory; what was found ahead with another setting is
    // looked for again.
    const bool fold = sink.foldCase();
    foldGuess = fold;
    const bool foldMatters = hasLetters(criteria.SearchString);

    const auto listed = [&node] { return node.listed.load(); };
    spinFor(listed);
    std::unique_lock<AdaptiveMutex> lock(mutex);
    if (!waitFor(lock, placeOf(node), &node.listed, listed)) return false;
    if (tasks.listingTaken()) wakeWorkers(threads);
    lock.unlock();
    if (node.listingFailed && sink.scanFailed(directory.empty() ? std::string(".") : directory) ==
                                  SearchSink::FailureAnswer::Abort) {
        aborted = true;
        return false;
    }

    // The listing's results no longer change: read without the mutex.
    const std::size_t count = node.files.size();
    const std::uint32_t piece = tasks.piece();
    std::string path = directory;
    for (std::size_t i = 0; i < count; ++i) {
        path.resize(directory.size());
        path += node.files[i].Name;
        sink.lookingAt(path);
        ++counters.FileCount;
        Finding finding = Finding::Found;
        if (perFileWork) {
            std::uint8_t stored = node.findings[i].load();
            if (stored == 0 && spinFor([&node, i] { return node.findings[i].load() != 0; }))
                stored = node.findings[i].load();
            if (stored == 0) {
                const WalkPlace place = placeOfPiece(node, static_cast<std::uint32_t>(i / piece));
                lock.lock();
                const bool made = waitFor(lock, place, &node.findings[i],
                                          [&node, i] { return node.findings[i].load() != 0; });
                lock.unlock();
                if (!made) return false;
                stored = node.findings[i].load();
            }
            finding = storedFinding(stored);
            const bool foldUsed = (stored & FoldBit) != 0;
            // The piece is taken: the look-ahead may go further.
            if (((i + 1) % piece == 0 || i + 1 == count) && tasks.pieceTaken()) {
                lock.lock();
                wakeWorkers(threads);
                lock.unlock();
            }
            if (foldMatters && finding != Finding::Failed && foldUsed != fold)
                finding = examineAgain(node, i, fold);
            if (abandoned) return false;
        }
        if ((i + 1) % FilesPerStopCheck == 0) stopCheck();
        if (finding == Finding::Found) {
            sink.matched(path);
            ++counters.MatchCount;
        } else if (finding == Finding::Failed) {
            if (sink.scanFailed(path) == SearchSink::FailureAnswer::Abort) {
                aborted = true;
                return false;
            }
        }
    }
    lock.lock();
    node.filesReported = true;
    handles.closeIfIdle(node);
    const std::vector<OpenDirectory> toClose = handles.closeLater();
    lock.unlock();
    return criteria.Recursion && !node.children.empty();
}

// The walk is done with `node` and everything below it: it goes, once no
// worker touches it any more.
void ThreadedWalk::State::finish(WalkNode& node) {
    if (!node.parent) return;
    std::unique_ptr<WalkNode> gone;  // let go of after the mutex, as its handle
    std::vector<OpenDirectory> toClose;
    std::unique_lock<AdaptiveMutex> lock(mutex);
    if (!waitFor(lock, placeOf(node), &node,
                 [&node] { return node.piecesLeft == 0 && node.users == 0; }))
        return;  // a worker may still be in it
    if (node.directory.valid()) handles.close(node);
    tasks.forget(node);
    gone = std::move(node.parent->children[node.index]);
    toClose = handles.closeLater();
}

// Memory the caller cannot have ends the walk; the directory it was wanted
// in is reported once the walk has let go of what it held (run()).
void ThreadedWalk::State::walk() {
    std::string path;
    try {
        walkFrom(path);
    } catch (const std::bad_alloc&) {
        memoryFailed = true;
        memoryFailedIn = std::move(path);
    }
}

void ThreadedWalk::State::reportMemoryFailure() {
    const std::string& where = memoryFailedIn.empty() ? criteria.SearchRoot : memoryFailedIn;
    try {
        if (sink.scanFailed(where.empty() ? std::string(".") : where) ==
            SearchSink::FailureAnswer::Abort)
            aborted = true;
    } catch (const std::bad_alloc&) {
    }
}

// Depth first on a stack of its own; the directories' texts share one
// string, cut back as the walk comes up.
void ThreadedWalk::State::walkFrom(std::string& path) {
    struct Frame {
        WalkNode* node;
        std::size_t next;
        std::size_t pathLength;  // of the node's text
    };
    path = root->path;
    std::vector<Frame> stack;
    if (visit(*root, path)) stack.push_back({root.get(), 0, path.size()});
    while (!stack.empty() && !stopped && !aborted && !abandoned) {
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            WalkNode* done = top.node;
            stack.pop_back();
            finish(*done);
            continue;
        }
        WalkNode* child = top.node->children[top.next++].get();
        path.resize(top.pathLength);
        path += child->entry.Name;
        path += '/';
        if (visit(*child, path))
            stack.push_back({child, 0, path.size()});
        else if (!stopped && !aborted && !abandoned)
            finish(*child);
    }
}

// A finding a worker made ahead with the other fold setting (the user
// changed it meanwhile) is made again with the setting that holds for the
// directory: by a worker, as every other, while the caller waits for it.
Finding ThreadedWalk::State::examineAgain(WalkNode& node, std::size_t i, bool fold) {
    std::atomic<std::uint8_t>& stored = node.findings[i];
    std::unique_lock<AdaptiveMutex> lock(mutex);
    stored.store(0);
    rechecks.push_back({&node, static_cast<std::uint32_t>(i), fold});
    wakeWorkers(1);
    if (!waitFor(lock, placeOf(node), &stored, [&stored] { return stored.load() != 0; }))
        return Finding::NotFound;  // the program is ending
    return storedFinding(stored.load());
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
        handle.listed = wanted.node->listedChange;
        finding = asFinding(examiner.examine(handle, wanted.node->files[wanted.index], wanted.fold,
                                             [this] { return cut.load(); }));
    }
    std::atomic<std::uint8_t>& stored = wanted.node->findings[wanted.index];
    stored.store(static_cast<std::uint8_t>(finding) | (wanted.fold ? FoldBit : 0));
    wakeCaller(&stored);
}
