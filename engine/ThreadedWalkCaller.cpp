// The threaded walk's caller: the walk in its order, depth first, taking
// what the workers made, making every report itself.

#include "ThreadedWalkCaller.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ThreadedWalk.h"

namespace {

// What the caller waits for is mostly a few microseconds away (one worker
// reading the next small file): it looks for it a while before it sleeps,
// which spares both threads a trip through the scheduler for every file (a
// third of a search on one thread); less and less often, so as not to pull
// the line the worker writes its findings to away from it each time.
constexpr int SpinPauses = 2000;
constexpr int MostPausesBetweenLooks = 32;
// How long a failure's report waits for the workers to finish the tasks they
// are on; one that a file holds in the kernel is not waited for.
constexpr auto TasksFinishWithin = std::chrono::milliseconds(200);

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

// The current directory's text where the first directory's is empty.
const std::string& dot() {
    static const std::string text(".");
    return text;
}

#ifdef FERRIT_TEST_SEAMS
ThreadedWalk::EnteringHook& enteringHook() {
    static ThreadedWalk::EnteringHook hook;
    return hook;
}
#endif

bool hasLetters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

#ifdef FERRIT_TEST_SEAMS
void ThreadedWalk::setEnteringHook(EnteringHook hook) { enteringHook() = std::move(hook); }
#endif

void ThreadedWalkCaller::pollClose() {
    if (listener.closeRequested()) m_shared.closing = true;
    if (listener.stopRequested()) m_shared.stopGiven = true;
}

// Waits until `ready` (asked with the mutex held), letting the workers know
// what is needed now. Every WaitSlice it tells the listener that it waits (a
// front brings out what it has: nothing found waits on a later file) and
// asks it whether to stop, which keeps a window answering. False when the
// program is ending (the listener said so between blocks): then nothing is
// waited for any more, since what is waited for may be a read that never
// returns.
bool ThreadedWalkCaller::waitFor(std::unique_lock<AdaptiveMutex>& lock, const WalkPlace& place,
                                 const void* what, const std::function<bool()>& ready) {
    if (ready()) return true;
    m_shared.tasks.need(place);
    m_shared.wakeWorkers(1);
    while (!ready()) {
        if (m_shared.closing.load()) {
            closed = true;
            return false;
        }
        m_shared.awaited.store(what);
        const std::cv_status status =
            ready() ? std::cv_status::no_timeout : m_shared.findingsReady.wait_for(lock, WaitSlice);
        m_shared.awaited.store(nullptr);
        if (status == std::cv_status::timeout) {
            lock.unlock();
            listener.waiting();
            pollClose();
            lock.lock();
        }
    }
    return true;
}

// `directory` is the node's text: the first directory's and the names down
// to it, each ending in '/'.
bool ThreadedWalkCaller::visit(WalkNode& node, const std::string& directory) {
    if (stopped || listener.enterDirectory()) {
        stopped = true;
        return false;
    }
    ++counters.DirCount;
#ifdef FERRIT_TEST_SEAMS
    if (enteringHook()) enteringHook()(directory);
#endif
    // Taken once per directory; what was found ahead with another setting is
    // looked for again.
    const bool fold = listener.foldCase();
    m_shared.foldGuess = fold;
    const bool foldMatters = hasLetters(m_shared.criteria.SearchString);

    const auto listed = [&node] { return node.listed.load(); };
    spinFor(listed);
    std::unique_lock<AdaptiveMutex> lock(m_shared.mutex);
    if (!waitFor(lock, placeOf(node), &node.listed, listed)) return false;
    if (m_shared.tasks.listingTaken()) m_shared.wakeWorkers(m_shared.threads);
    lock.unlock();
    // A folder of another file system was opened only to tell so: not
    // entered, it is no directory of the search's.
    if (node.otherDevice) {
        --counters.DirCount;
        return false;
    }
    const std::string& named = directory.empty() ? dot() : directory;
    if (node.listingFailed && reportFailure(named) == SearchListener::FailureAnswer::Abort) {
        aborted = true;
        return false;
    }
    if (node.unreadable != 0) listener.notSearched(named, node.unreadable);

    // The listing's results no longer change: read without the mutex.
    const std::size_t count = node.files.size();
    const std::uint32_t piece = m_shared.tasks.piece();
    std::string path = directory;
    // Searching in archives, an archive is listed whatever its name.
    const bool archives = m_shared.criteria.SearchArchives;
    for (std::size_t i = 0; i < count; ++i) {
        path.resize(directory.size());
        path += node.files[i].Name;
        listener.lookingAt(path);
        const bool named = !archives || m_pattern.matches(node.files[i].Name);
        if (named) ++counters.FileCount;
        Finding finding = Finding::Found;
        int error = 0;
        if (m_shared.perFileWork) {
            std::uint16_t stored = node.findings[i].load();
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
            if (((i + 1) % piece == 0 || i + 1 == count) && m_shared.tasks.pieceTaken()) {
                lock.lock();
                m_shared.wakeWorkers(m_shared.threads);
                lock.unlock();
            }
            // An unreadable file was not read: a-z did not matter.
            if (foldMatters && finding != Finding::Failed && finding != Finding::Unreadable &&
                foldUsed != fold) {
                stored = examineAgain(node, i, fold);
                finding = storedFinding(stored);
            }
            if (closed) return false;
            error = storedError(stored);
        }
        if ((i + 1) % FilesPerClosePoll == 0) pollClose();
        if (finding == Finding::Found && named) {
            listener.matched(path);
            ++counters.MatchCount;
        } else if (finding == Finding::Failed) {
            if (reportFailure(path) == SearchListener::FailureAnswer::Abort) {
                aborted = true;
                return false;
            }
        } else if (finding == Finding::Unreadable) {
            listener.notSearched(path, error);
        }
        if (archives && node.archives && node.archives[i]) {
            // Published with the finding just read; let go of once told.
            const std::unique_ptr<ArchiveFindings> found = std::move(node.archives[i]);
            if (!reportMembers(path, *found)) return false;
            // The Stop came while it was read: the list ends with its last member.
            if (found->stopped) {
                stopped = true;
                break;
            }
        }
    }
    lock.lock();
    node.filesReported = true;
    m_shared.handles.closeIfIdle(node);
    const std::vector<OpenDirectory> toClose = m_shared.handles.closeLater();
    lock.unlock();
    return !stopped && m_shared.criteria.Recursion && !node.children.empty();
}

// An archive's members in its place, and the fault its reading ended at:
// false when the answer is Abort.
bool ThreadedWalkCaller::reportMembers(const std::string& path, const ArchiveFindings& found) {
    counters.FileCount += found.searched;
    std::string entry = path;
    entry += ArchiveMembers::MemberSeparator;
    const std::size_t prefix = entry.size();
    for (const std::string& member : found.members) {
        entry.resize(prefix);
        entry += member;
        listener.matchedMember(entry, path.size());
        ++counters.MatchCount;
    }
    if (found.fault.empty()) return true;
    if (heldWhile([&] { return listener.archiveFailed(path, found.fault); }) ==
        SearchListener::FailureAnswer::Abort) {
        aborted = true;
        return false;
    }
    return true;
}

// The walk is done with `node` and everything below it: it goes, once no
// worker touches it any more.
void ThreadedWalkCaller::finish(WalkNode& node) {
    if (!node.parent) return;
    std::unique_ptr<WalkNode> gone;  // let go of after the mutex, as its handle
    std::vector<OpenDirectory> toClose;
    std::unique_lock<AdaptiveMutex> lock(m_shared.mutex);
    if (!waitFor(lock, placeOf(node), &node,
                 [&node] { return node.piecesLeft == 0 && node.users == 0; }))
        return;  // a worker may still be in it
    if (node.directory.valid()) m_shared.handles.close(node);
    m_shared.tasks.forget(node);
    gone = std::move(node.parent->children[node.index]);
    toClose = m_shared.handles.closeLater();
}

// A failure of one directory or file, whose answer the walk waits for: the
// workers take no task meanwhile and the report waits a moment for those
// they are on, so that what memory is left stays for the front to say it (a
// window's box), not for looking further ahead.
SearchListener::FailureAnswer ThreadedWalkCaller::reportFailure(const std::string& path) {
    return heldWhile([&] { return listener.scanFailed(path); });
}

// `ask` answered with the workers held, as a failure is (reportFailure()).
SearchListener::FailureAnswer ThreadedWalkCaller::heldWhile(
    const std::function<SearchListener::FailureAnswer()>& ask) {
    struct Hold {
        ThreadedWalkShared& s;
        Hold(ThreadedWalkShared& shared, std::size_t workers) : s(shared) {
            std::unique_lock<AdaptiveMutex> lock(s.mutex);
            s.held = true;
            const auto until = std::chrono::steady_clock::now() + TasksFinishWithin;
            while (s.idleWorkers < workers && std::chrono::steady_clock::now() < until) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            }
        }
        ~Hold() {
            {
                std::lock_guard<AdaptiveMutex> lock(s.mutex);
                s.held = false;
            }
            s.workReady.notify_all();
        }
    } hold(m_shared, workers.size());
    return ask();
}

// Memory the caller cannot have ends the walk; the directory it was wanted
// in is said once the walk has let go of what it held (run()).
void ThreadedWalkCaller::walk() {
    std::string path;
    try {
        walkFrom(path);
    } catch (const std::bad_alloc&) {
        memoryFailed = true;
        memoryFailedIn = std::move(path);
    }
}

// The walk cannot go on: said with the directory it was in, the first one
// when it got no further. A front without the memory to say it has nothing
// more to be told.
void ThreadedWalkCaller::reportCannotGoOn() {
    const std::string& where =
        memoryFailedIn.empty() ? m_shared.criteria.SearchRoot : memoryFailedIn;
    try {
        listener.cannotGoOn(where.empty() ? dot() : where, noWorker
                                                               ? SearchListener::Shortage::Threads
                                                               : SearchListener::Shortage::Memory);
    } catch (const std::bad_alloc&) {
    }
}

// Depth first on a stack of its own; the directories' texts share one
// string, closing back as the walk comes up.
void ThreadedWalkCaller::walkFrom(std::string& path) {
    struct Frame {
        WalkNode* node;
        std::size_t next;
        std::size_t pathLength;  // of the node's text
    };
    path = root->path;
    std::vector<Frame> stack;
    if (visit(*root, path)) stack.push_back({root.get(), 0, path.size()});
    while (!stack.empty() && !stopped && !aborted && !closed) {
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
        else if (!stopped && !aborted && !closed)
            finish(*child);
    }
}

// A finding a worker made ahead with the other fold setting (the user
// changed it meanwhile) is made again with the setting that holds for the
// directory: by a worker, as every other, while the caller waits for it.
std::uint16_t ThreadedWalkCaller::examineAgain(WalkNode& node, std::size_t i, bool fold) {
    std::atomic<std::uint16_t>& stored = node.findings[i];
    std::unique_lock<AdaptiveMutex> lock(m_shared.mutex);
    m_shared.rechecks.push_back({&node, static_cast<std::uint32_t>(i), fold});
    stored.store(0);
    m_shared.wakeWorkers(1);
    if (!waitFor(lock, placeOf(node), &stored, [&stored] { return stored.load() != 0; }))
        return storedValue(Finding::NotFound, fold);  // the program is ending
    return stored.load();
}
