#include "ThreadedWalk.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AdaptiveMutex.h"
#include "DirectorySearch.h"
#include "FileAttributes.h"
#include "FileExaminer.h"
#include "FileReader.h"
#include "OpenDirectory.h"
#include "SearchSink.h"

namespace {

// The walk's order as a sequence of numbers that compare lexicographically:
// a directory's key, then its files' pieces (key, 0, piece), then each
// subdirectory i (key, 1 + i) with everything below it. The first
// directory's key is empty.
using Key = std::vector<std::uint32_t>;

// Files are examined a few at a time: enough to keep a worker's overhead
// small, few enough that the caller gets them soon.
constexpr std::uint32_t ScanPiece = 16;    // files whose contents are read
constexpr std::uint32_t StampPiece = 128;  // files whose stamp only is read
// While it waits, the caller asks the sink this often whether to stop, which
// lets the window answer events.
constexpr auto WaitSlice = std::chrono::milliseconds(5);
// ... and as often in a long run of findings that are ready.
constexpr std::size_t FilesPerStopCheck = 256;

// Directory handles the walk may hold: a quarter of the descriptors the
// process may have, so that files, the window and the programs it starts
// keep the rest.
std::size_t handlesAllowed() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ThreadedWalk::MaxHandles;
    return std::clamp<std::size_t>(limit.rlim_cur / 4, 8, ThreadedWalk::MaxHandles);
}

enum class Finding : std::uint8_t { Waiting, NotFound, Found, Failed };
constexpr std::uint8_t FoldBit = 0x10;

struct Node {
    Node* parent = nullptr;
    std::uint32_t index = 0;  // among the parent's subdirectories
    Key key;
    std::string path;  // the directory's text: ends in '/', or empty
    DirEntry entry;    // as the parent listed it; none for the first directory

    // Made by the listing before `listed` is set, and read-only after it.
    std::atomic<bool> listed{false};
    std::vector<DirEntry> files;
    std::vector<std::unique_ptr<Node>> children;
    // Per file, a Finding and FoldBit when a-z were folded; 0 while waiting.
    std::unique_ptr<std::atomic<std::uint8_t>[]> findings;

    // Guarded by State::mutex.
    OpenDirectory directory;  // not valid: could not be opened, or shed
    bool opened = false;
    std::uint64_t device = 0, inode = 0;  // what a reopened handle must be
    std::uint32_t piecesLeft = 0;         // examinations not finished
    std::uint32_t piecesMade = 0;         // pieces of the files in all
    std::uint32_t nextPiece = 0;          // the next piece to be taken
    std::uint32_t nextChild = 0;          // the next subdirectory to be listed
    std::uint32_t childrenUnopened = 0;   // subdirectories whose listing has not opened them
    int users = 0;                        // tasks using the handle now
    bool filesReported = false;
};

// A large file read in parts, by the worker that opened it and every other
// worker free for a part meanwhile: one file would otherwise hold the walk
// for as long as one thread takes to read it.
struct PartedScan {
    const FileReader* file = nullptr;  // the opener's, open until all parts are done
    bool fold = false;
    std::int64_t size = 0;
    std::uint32_t parts = 0;
    std::atomic<std::uint32_t> next{0};  // the next part to be taken
    std::atomic<std::uint32_t> done{0};
    std::atomic<bool> found{false};
    std::atomic<bool> failed{false};
    std::mutex doneMutex;
    std::condition_variable allDone;
};

constexpr std::int64_t PartSize = 8 << 20;

struct Task {
    Node* node = nullptr;
    std::uint32_t first = 0, count = 0;  // files; count 0: the listing
    std::shared_ptr<PartedScan> parted;  // instead: parts of this file
};

// A place in the walk's order without a key of its own: `base` followed by
// one or two numbers. Comparing places touches no memory but the two bases,
// which matters where many threads wait on one queue.
struct Place {
    const Key* base;
    std::uint32_t next[2];
    std::size_t extra;  // how many of `next` follow `base`

    std::size_t size() const { return base->size() + extra; }
    std::uint32_t operator[](std::size_t i) const {
        return i < base->size() ? (*base)[i] : next[i - base->size()];
    }
};

Place placeOf(const Key& key) { return {&key, {0, 0}, 0}; }

// <0, 0 or >0 as `a` comes before, at or after `b` in the walk.
int compare(const Place& a, const Place& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

Key childKey(const Key& parent, std::uint32_t tag) {
    Key key;
    key.reserve(parent.size() + 2);
    key = parent;
    key.push_back(tag);
    return key;
}

}  // namespace

struct ThreadedWalk::State {
    State(const SearchCriteria& c, const ContentMatcher& matcher, SearchSink& s, unsigned t,
          std::size_t blockSize)
        : criteria(c),
          sink(s),
          threads(std::max(1u, t)),
          maxHandles(handlesAllowed()),
          // A directory listed ahead keeps its handle until its files are
          // examined: the look-ahead stays within the handles allowed.
          listingBudget(
              std::min<std::size_t>(ListingsAheadPerThread * std::max(1u, t), maxHandles / 2)),
          pieceBudget(PiecesAheadPerThread * std::max(1u, t)),
          perFileWork(!c.SearchString.empty() || c.CheckAfterDT || c.CheckBeforeDT),
          piece(c.SearchString.empty() ? StampPiece : ScanPiece),
          consumerExaminer(c, matcher, blockSize) {
        for (unsigned i = 0; i < threads; ++i) examiners.emplace_back(c, matcher, blockSize);
    }

    const SearchCriteria& criteria;
    SearchSink& sink;
    const unsigned threads;
    const std::size_t maxHandles;
    const std::size_t listingBudget;
    const std::size_t pieceBudget;
    const bool perFileWork;
    const std::uint32_t piece;

    AdaptiveMutex mutex;
    std::condition_variable_any workReady;      // for the workers
    std::condition_variable_any findingsReady;  // for the caller
    // Tasks not started, by directory: those with subdirectories to be
    // listed, and those with pieces of files to be examined, each a heap in
    // the walk's order of the task it offers next; guarded by mutex.
    bool rootWaiting = false;
    std::vector<Node*> listings;
    std::vector<Node*> pieces;
    // Started and not yet taken by the caller; guarded.
    std::size_t listingsAhead = 0;
    Key furthestListed;  // the latest in the walk's order of the listings started
    std::atomic<std::size_t> piecesAhead{
        0};                              // changed with the mutex held, or (down) by the caller
    Key needed;                          // what the caller waits for or takes next; guarded
    std::unordered_set<Node*> holders;   // the nodes holding a handle; guarded
    std::vector<OpenDirectory> closing;  // handles given up, not yet closed; guarded
    std::vector<std::shared_ptr<PartedScan>> partedScans;  // with parts left; guarded
    std::atomic<bool> stopping{false};                     // the walk is over: workers leave
    std::size_t idleWorkers = 0;                           // workers waiting for a task; guarded
    // What the caller waits for (a listed flag, a finding, a node to be let
    // go of), so that only the worker who settles it wakes the caller.
    std::atomic<const void*> awaited{nullptr};
    std::atomic<bool> cut{false};       // scans end between blocks: the sink said stop
    std::atomic<bool> foldGuess{true};  // the fold setting the caller took last

    std::vector<FileExaminer> examiners;  // one per worker
    FileExaminer consumerExaminer;        // the caller's, for findings made again
    std::vector<std::thread> workers;
    ProcessHandles processHandles;  // for the run
    std::unique_ptr<Node> root;

    SearchCounters counters;
    bool stopped = false;
    bool aborted = false;

    void work(unsigned worker);
    bool takeTask(std::unique_lock<AdaptiveMutex>& lock, Task& task);
    struct Listing {
        OpenDirectory directory;
        std::uint32_t pieces = 0;  // of the files to be examined
    };
    Listing list(Node& node, const OpenDirectory* parent);
    void install(Node& node, const OpenDirectory* parent, Listing made);
    void examine(Node& node, std::uint32_t first, std::uint32_t count, FileExaminer& examiner);
    bool scanInParts(const FileReader& file, bool fold, FileExaminer& examiner);
    void scanParts(PartedScan& scan, FileExaminer& examiner);
    const OpenDirectory* acquire(Node& node);  // holds with the mutex held
    void release(Node& node);
    void closeIfIdle(Node& node);
    void closeHandle(Node& node);
    // With the mutex held: what closeHandle put aside, to be closed by the
    // caller once the mutex is let go.
    std::vector<OpenDirectory> closeLater() { return std::exchange(closing, {}); }
    void shedHandles();

    void walk();
    bool visit(Node& node);
    void waitFor(std::unique_lock<AdaptiveMutex>& lock, const Key& key, const void* what,
                 const std::function<bool()>& ready);
    Finding examineAgain(Node& node, std::size_t i, bool fold);
    void stopCheck();
    void finish(Node& node);
    // Both with the mutex held; only threads that wait are woken.
    void wakeWorkers(std::size_t tasksAdded) {
        for (std::size_t i = 0; i < std::min<std::size_t>(tasksAdded, idleWorkers); ++i)
            workReady.notify_one();
    }
    // Without the mutex: a finding stored before this is seen by a caller
    // that starts to wait after it.
    void wakeCaller(const void* settled) {
        if (awaited.load() == settled) {
            std::lock_guard<AdaptiveMutex> lock(mutex);
            findingsReady.notify_one();
        }
    }
    // A directory the walk reaches before one already listed ahead is listed
    // beyond the look-ahead (up to twice it): else a look-ahead spent on
    // subdirectories further on would make the walk down wait for each
    // directory in turn.
    bool listingEarlierThanAhead(const Place& place) const {
        return listingsAhead < 2 * listingBudget && compare(place, placeOf(furthestListed)) < 0;
    }
    static Place nextListing(const Node* node) { return {&node->key, {1 + node->nextChild, 0}, 1}; }
    static Place nextPiece(const Node* node) { return {&node->key, {0, node->nextPiece}, 2}; }
    // Heap orders: the directory whose next task comes first on top.
    static bool listingLater(const Node* a, const Node* b) {
        return compare(nextListing(a), nextListing(b)) > 0;
    }
    static bool pieceLater(const Node* a, const Node* b) {
        return compare(nextPiece(a), nextPiece(b)) > 0;
    }
    // With the mutex held: the caller took a listing or a piece.
    // Without the mutex, but for waking a worker held back.
    void takenPiece() {
        if (piecesAhead.fetch_sub(1) ==
            pieceBudget - std::min<std::size_t>(pieceBudget / 2, threads)) {
            std::lock_guard<AdaptiveMutex> lock(mutex);
            wakeWorkers(threads);
        }
    }
    void taken(std::size_t& ahead, std::size_t budget) {
        // A worker held back by the look-ahead is woken once there is room
        // for a few tasks, not for every one.
        if (ahead-- == budget - std::min<std::size_t>(budget / 2, threads)) wakeWorkers(threads);
    }
};

// --- Workers ---

bool ThreadedWalk::State::takeTask(std::unique_lock<AdaptiveMutex>& lock, Task& task) {
    (void)lock;
    // Parts of a large file first: the file is being waited for.
    while (!partedScans.empty()) {
        std::shared_ptr<PartedScan>& scan = partedScans.front();
        if (scan->next.load() < scan->parts) {
            task = {nullptr, 0, 0, scan};
            return true;
        }
        partedScans.erase(partedScans.begin());
    }
    if (rootWaiting) {
        rootWaiting = false;
        ++listingsAhead;
        task = {root.get(), 0, 0, nullptr};
        return true;
    }
    // What the caller needs is always taken; anything further ahead only
    // within the look-ahead; the earlier in the walk first.
    const Place needs = placeOf(needed);
    const bool canList =
        !listings.empty() &&
        (listingsAhead < listingBudget || compare(nextListing(listings.front()), needs) <= 0 ||
         listingEarlierThanAhead(nextListing(listings.front())));
    const bool canScan = !pieces.empty() && (piecesAhead < pieceBudget ||
                                             compare(nextPiece(pieces.front()), needs) <= 0);
    if (!canList && !canScan) return false;
    const bool list = canList && (!canScan || compare(nextListing(listings.front()),
                                                      nextPiece(pieces.front())) < 0);
    if (list) {
        std::pop_heap(listings.begin(), listings.end(), listingLater);
        Node* parent = listings.back();
        Node* child = parent->children[parent->nextChild++].get();
        if (parent->nextChild < parent->children.size())
            std::push_heap(listings.begin(), listings.end(), listingLater);
        else
            listings.pop_back();
        ++listingsAhead;
        if (compare(placeOf(child->key), placeOf(furthestListed)) > 0)
            furthestListed.assign(child->key.begin(), child->key.end());
        task = {child, 0, 0, nullptr};
    } else {
        std::pop_heap(pieces.begin(), pieces.end(), pieceLater);
        Node* node = pieces.back();
        const std::uint32_t first = node->nextPiece++ * piece;
        if (node->nextPiece < node->piecesMade)
            std::push_heap(pieces.begin(), pieces.end(), pieceLater);
        else
            pieces.pop_back();
        ++piecesAhead;
        task = {node, first, std::min<std::uint32_t>(piece, node->files.size() - first), nullptr};
    }
    return true;
}

// Each task costs the mutex twice: to take it, and to hand its results
// over together with taking the next one.
void ThreadedWalk::State::work(unsigned worker) {
    std::unique_lock<AdaptiveMutex> lock(mutex);
    for (;;) {
        Task task;
        while (!stopping.load() && !takeTask(lock, task)) {
            ++idleWorkers;
            workReady.wait(lock);
            --idleWorkers;
        }
        if (stopping.load()) return;
        std::vector<OpenDirectory> toClose = closeLater();
        if (task.parted) {
            lock.unlock();
            toClose.clear();
            scanParts(*task.parted, examiners[worker]);
            lock.lock();
            continue;
        }
        Node& node = *task.node;
        if (task.count == 0) {
            const OpenDirectory* parent = node.parent ? acquire(*node.parent) : nullptr;
            lock.unlock();
            toClose.clear();
            Listing listing = list(node, parent);
            lock.lock();
            install(node, parent, std::move(listing));
        } else {
            ++node.users;
            lock.unlock();
            toClose.clear();
            examine(node, task.first, task.count, examiners[worker]);
            lock.lock();
            --node.piecesLeft;
            release(node);
            closeIfIdle(node);
            if (awaited.load() == &node) findingsReady.notify_one();
        }
    }
}

// Opens the directory relative to its parent (the first one by its path),
// reads it, and makes its subdirectories' and files' tasks; without the
// mutex.
ThreadedWalk::State::Listing ThreadedWalk::State::list(Node& node, const OpenDirectory* parent) {
    Listing made;
    if (!node.parent)
        made.directory = OpenDirectory::root(node.path);
    else if (parent)
        made.directory = OpenDirectory::child(*parent, node.entry.Name, node.entry.Identity);

    std::vector<DirEntry> subdirectories;
    if (made.directory.valid()) {
        DirectorySearch listing;
        DirEntry F;
        for (int rc = listing.findFirstIn(made.directory.handle().fd, criteria.SearchMask,
                                          fa::PlainFiles, F);
             rc == 0; rc = listing.findNext(F))
            node.files.push_back(F);
        if (criteria.Recursion)
            for (int rc = listing.search("*", fa::Directories, F); rc == 0;
                 rc = listing.findNext(F))
                subdirectories.push_back(std::move(F));
    }
    node.children.reserve(subdirectories.size());
    for (std::uint32_t i = 0; i < subdirectories.size(); ++i) {
        auto child = std::make_unique<Node>();
        child->parent = &node;
        child->index = i;
        child->key = childKey(node.key, 1 + i);
        child->path = node.path + subdirectories[i].Name + '/';
        child->entry = std::move(subdirectories[i]);
        node.children.push_back(std::move(child));
    }
    const auto count = static_cast<std::uint32_t>(node.files.size());
    if (perFileWork && count > 0) {
        node.findings = std::make_unique<std::atomic<std::uint8_t>[]>(count);
        made.pieces = (count + piece - 1) / piece;
    }
    return made;
}

// With the mutex held: the listing's handle and tasks join the walk.
void ThreadedWalk::State::install(Node& node, const OpenDirectory* parent, Listing made) {
    if (parent) {
        release(*node.parent);
        --node.parent->childrenUnopened;
        closeIfIdle(*node.parent);
    }
    node.opened = made.directory.valid();
    if (node.opened) {
        node.device = made.directory.device();
        node.inode = made.directory.inode();
        node.directory = std::move(made.directory);
        holders.insert(&node);
    }
    node.childrenUnopened = static_cast<std::uint32_t>(node.children.size());
    node.piecesLeft = node.piecesMade = made.pieces;
    if (!node.children.empty()) {
        listings.push_back(&node);
        std::push_heap(listings.begin(), listings.end(), listingLater);
    }
    if (made.pieces > 0) {
        pieces.push_back(&node);
        std::push_heap(pieces.begin(), pieces.end(), pieceLater);
    }
    if (holders.size() > maxHandles) shedHandles();
    closeIfIdle(node);
    wakeWorkers(node.children.size() + made.pieces);
    node.listed.store(true);
    if (awaited.load() == &node.listed) findingsReady.notify_one();
}

// Without the mutex: each finding is published as it is made.
void ThreadedWalk::State::examine(Node& node, std::uint32_t first, std::uint32_t count,
                                  FileExaminer& examiner) {
    DirectoryHandle handle = node.directory.handle();
    handle.handlesFd = processHandles.fd();
    const FileExaminer::StopCheck stop = [this] { return cut.load(std::memory_order_relaxed); };
    const FileExaminer::LargeFileScan large = [this, &examiner](const FileReader& file, bool fold) {
        return scanInParts(file, fold, examiner);
    };
    for (std::uint32_t i = first; i < first + count && !stopping.load(); ++i) {
        const bool fold = foldGuess.load(std::memory_order_relaxed);
        const FileExaminer::Verdict verdict =
            examiner.examine(handle, node.files[i], fold, stop, large);
        const Finding finding = verdict == FileExaminer::Verdict::Found    ? Finding::Found
                                : verdict == FileExaminer::Verdict::Failed ? Finding::Failed
                                                                           : Finding::NotFound;
        node.findings[i].store(static_cast<std::uint8_t>(finding) | (fold ? FoldBit : 0));
        wakeCaller(&node.findings[i]);
    }
}

// Offers the file's parts to the other workers, reads parts itself until
// none is left, and waits for those the others took.
bool ThreadedWalk::State::scanInParts(const FileReader& file, bool fold, FileExaminer& examiner) {
    auto scan = std::make_shared<PartedScan>();
    scan->file = &file;
    scan->fold = fold;
    scan->size = file.size();
    scan->parts = static_cast<std::uint32_t>((scan->size + PartSize - 1) / PartSize);
    {
        std::lock_guard<AdaptiveMutex> lock(mutex);
        partedScans.push_back(scan);
        wakeWorkers(scan->parts - 1);
    }
    scanParts(*scan, examiner);
    std::unique_lock<std::mutex> wait(scan->doneMutex);
    scan->allDone.wait(wait, [&scan] { return scan->done.load() == scan->parts; });
    if (scan->failed.load()) throw std::runtime_error("a part of the file could not be scanned");
    return scan->found.load();
}

void ThreadedWalk::State::scanParts(PartedScan& scan, FileExaminer& examiner) {
    const FileExaminer::StopCheck stop = [this, &scan] {
        return cut.load(std::memory_order_relaxed) || scan.found.load() || scan.failed.load();
    };
    for (;;) {
        const std::uint32_t part = scan.next.fetch_add(1);
        if (part >= scan.parts) return;
        if (!stop()) {
            const std::int64_t offset = std::int64_t(part) * PartSize;
            try {
                if (examiner.scanPart(*scan.file, offset, std::min(PartSize, scan.size - offset),
                                      scan.fold, stop))
                    scan.found = true;
            } catch (...) {
                scan.failed = true;
            }
        }
        if (scan.done.fetch_add(1) + 1 == scan.parts) {
            std::lock_guard<std::mutex> lock(scan.doneMutex);
            scan.allDone.notify_all();
        }
    }
}

// The handle of `node` for a task, opened again if it was shed: relative to
// its parent's, and only if it is still the directory it was.
const OpenDirectory* ThreadedWalk::State::acquire(Node& node) {
    if (!node.directory.valid() && node.opened) {
        const EntryIdentity same{node.device, node.inode, true};
        OpenDirectory again;
        if (!node.parent) {
            again = OpenDirectory::root(node.path);
            if (again.valid() && (again.device() != node.device || again.inode() != node.inode))
                again.close();
        } else {
            Node& above = *node.parent;
            const bool aboveWasOpen = above.directory.valid();
            if (const OpenDirectory* parent = acquire(above)) {
                again = OpenDirectory::child(*parent, node.entry.Name, same);
                release(above);
                // Opened again only as a step on the way down: closed at
                // once, so that a long way down holds two handles at a time.
                if (!aboveWasOpen && above.users == 0 && above.piecesLeft == 0) {
                    above.directory.close();
                    holders.erase(&above);
                }
            }
        }
        if (!again.valid()) return nullptr;
        node.directory = std::move(again);
        holders.insert(&node);
    }
    if (!node.directory.valid()) return nullptr;
    ++node.users;
    return &node.directory;
}

void ThreadedWalk::State::release(Node& node) { --node.users; }

// A handle is kept while files of the directory wait to be examined or
// reported (a finding made with another fold setting is made again), or a
// subdirectory waits to be opened relative to it.
void ThreadedWalk::State::closeIfIdle(Node& node) {
    if (!node.directory.valid() || node.users > 0 || node.piecesLeft > 0 ||
        node.childrenUnopened > 0)
        return;
    if (perFileWork && !node.filesReported && !node.files.empty()) return;
    closeHandle(node);
}

// The handle is closed once the mutex is let go (closeLater): a close is a
// system call, and here it would hold up every thread.
void ThreadedWalk::State::closeHandle(Node& node) {
    closing.push_back(std::move(node.directory));
    holders.erase(&node);
}

// Beyond maxHandles, directories that only wait for subdirectories to be
// opened give their handles up, those nearest the first directory first
// (their next subdirectory is the furthest ahead); acquire() opens them
// again when that time comes.
void ThreadedWalk::State::shedHandles() {
    std::vector<Node*> idle;
    for (Node* node : holders)
        if (node->users == 0 && node->piecesLeft == 0) idle.push_back(node);
    std::sort(idle.begin(), idle.end(),
              [](const Node* a, const Node* b) { return a->key.size() < b->key.size(); });
    for (Node* node : idle) {
        if (holders.size() <= maxHandles / 2) break;
        closeHandle(*node);
    }
}

// --- The caller: the walk in its order, every report ---

void ThreadedWalk::State::stopCheck() {
    if (sink.stopScan()) cut = true;
}

// Waits until `ready` (asked with the mutex held), letting the workers know
// what is needed now; asks the sink whether to stop while it waits, which
// keeps a window answering.
void ThreadedWalk::State::waitFor(std::unique_lock<AdaptiveMutex>& lock, const Key& key,
                                  const void* what, const std::function<bool()>& ready) {
    if (ready()) return;
    needed = key;
    wakeWorkers(1);
    while (!ready()) {
        awaited.store(what);
        const std::cv_status status =
            ready() ? std::cv_status::no_timeout : findingsReady.wait_for(lock, WaitSlice);
        awaited.store(nullptr);
        if (status == std::cv_status::timeout) {
            lock.unlock();
            stopCheck();
            lock.lock();
        }
    }
}

namespace {

Finding findingOf(std::uint8_t stored) { return static_cast<Finding>(stored & ~FoldBit); }

bool hasLetters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

bool ThreadedWalk::State::visit(Node& node) {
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

    std::unique_lock<AdaptiveMutex> lock(mutex);
    waitFor(lock, node.key, &node.listed, [&node] { return node.listed.load(); });
    taken(listingsAhead, listingBudget);
    lock.unlock();

    // The listing's results no longer change: read without the mutex.
    const std::size_t count = node.files.size();
    std::string FName = node.path;
    for (std::size_t i = 0; i < count; ++i) {
        FName.resize(node.path.size());
        FName += node.files[i].Name;
        sink.lookingAt(FName);
        ++counters.FileCount;
        Finding finding = Finding::Found;
        if (perFileWork) {
            std::uint8_t stored = node.findings[i].load();
            if (stored == 0) {
                Key key = childKey(node.key, 0);
                key.push_back(static_cast<std::uint32_t>(i / piece));
                lock.lock();
                waitFor(lock, key, &node.findings[i],
                        [&node, i] { return node.findings[i].load() != 0; });
                lock.unlock();
                stored = node.findings[i].load();
            }
            finding = findingOf(stored);
            const bool foldUsed = (stored & FoldBit) != 0;
            // The piece is taken: the look-ahead may go further.
            if ((i + 1) % piece == 0 || i + 1 == count) takenPiece();
            if (foldMatters && finding != Finding::Failed && foldUsed != fold)
                finding = examineAgain(node, i, fold);
        }
        if ((i + 1) % FilesPerStopCheck == 0) stopCheck();
        if (finding == Finding::Found) {
            sink.matched(FName);
            ++counters.MatchCount;
        } else if (finding == Finding::Failed) {
            if (sink.scanFailed(FName) == SearchSink::FailureAnswer::Abort) {
                aborted = true;
                return false;
            }
        }
    }
    lock.lock();
    node.filesReported = true;
    closeIfIdle(node);
    const std::vector<OpenDirectory> toClose = closeLater();
    lock.unlock();
    return criteria.Recursion && !node.children.empty();
}

// A finding made with the other fold setting, made again here.
Finding ThreadedWalk::State::examineAgain(Node& node, std::size_t i, bool fold) {
    const OpenDirectory* directory = nullptr;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex);
        directory = acquire(node);
    }
    Finding finding = Finding::NotFound;
    if (directory) {
        DirectoryHandle handle = directory->handle();
        handle.handlesFd = processHandles.fd();
        const FileExaminer::Verdict verdict =
            consumerExaminer.examine(handle, node.files[i], fold, [this] {
                stopCheck();
                return cut.load();
            });
        finding = verdict == FileExaminer::Verdict::Found    ? Finding::Found
                  : verdict == FileExaminer::Verdict::Failed ? Finding::Failed
                                                             : Finding::NotFound;
    }
    std::vector<OpenDirectory> toClose;
    std::lock_guard<AdaptiveMutex> lock(mutex);
    if (directory) release(node);
    closeIfIdle(node);
    toClose = closeLater();
    return finding;
}

// The walk is done with `node` and everything below it: it goes, once no
// worker touches it any more.
void ThreadedWalk::State::finish(Node& node) {
    if (!node.parent) return;
    std::unique_ptr<Node> gone;  // let go of after the mutex, as its handle
    std::vector<OpenDirectory> toClose;
    std::unique_lock<AdaptiveMutex> lock(mutex);
    waitFor(lock, node.key, &node, [&node] { return node.piecesLeft == 0 && node.users == 0; });
    if (node.directory.valid()) closeHandle(node);
    gone = std::move(node.parent->children[node.index]);
    toClose = closeLater();
}

void ThreadedWalk::State::walk() {
    struct Frame {
        Node* node;
        std::size_t next;
    };
    std::vector<Frame> stack;
    if (visit(*root)) stack.push_back({root.get(), 0});
    while (!stack.empty() && !stopped && !aborted) {
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            Node* done = top.node;
            stack.pop_back();
            finish(*done);
            continue;
        }
        Node* child = top.node->children[top.next++].get();
        if (visit(*child))
            stack.push_back({child, 0});
        else if (!stopped && !aborted)
            finish(*child);
    }
}

// --- The walk as a whole ---

ThreadedWalk::ThreadedWalk(const SearchCriteria& criteria, const ContentMatcher& matcher,
                           SearchSink& sink, unsigned threads, std::size_t blockSize)
    : m(std::make_unique<State>(criteria, matcher, sink, threads, blockSize)) {}

ThreadedWalk::~ThreadedWalk() = default;

void ThreadedWalk::run() {
    State& s = *m;
    s.counters = {};
    s.stopped = s.aborted = false;
    s.cut = false;
    s.foldGuess = s.sink.foldCase();
    s.processHandles = ProcessHandles::open();
    s.root = std::make_unique<Node>();
    s.root->path = s.criteria.SearchRoot;
    s.rootWaiting = true;
    for (unsigned i = 0; i < s.threads; ++i) s.workers.emplace_back([&s, i] { s.work(i); });
    s.walk();
    {
        std::lock_guard<AdaptiveMutex> lock(s.mutex);
        s.stopping = true;
        s.cut = true;
    }
    s.workReady.notify_all();
    for (std::thread& worker : s.workers) worker.join();
    s.workers.clear();
    s.listings.clear();
    s.pieces.clear();
    s.rootWaiting = false;
    s.holders.clear();
    s.closing.clear();
    s.partedScans.clear();
    s.root.reset();
    s.processHandles.close();
    s.stopping = false;
    s.listingsAhead = s.piecesAhead = 0;
    s.furthestListed.clear();
}

bool ThreadedWalk::descriptorsSuffice() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
           (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= FewestDescriptors);
}

const SearchCounters& ThreadedWalk::counters() const { return m->counters; }

bool ThreadedWalk::aborted() const { return m->aborted; }
