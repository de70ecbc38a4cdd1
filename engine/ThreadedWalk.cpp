#include "ThreadedWalk.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "DirectorySearch.h"
#include "FileAttributes.h"
#include "FileExaminer.h"
#include "OpenDirectory.h"
#include "SearchSink.h"

namespace {

// The walk's order as a sequence of numbers that compare lexicographically:
// a directory's key, then its files' pieces (key, 0, piece), then each
// subdirectory i (key, 1 + i) with everything below it.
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
    std::uint32_t childrenUnopened = 0;   // subdirectories whose listing has not opened them
    int users = 0;                        // tasks using the handle now
    bool filesReported = false;
};

struct Task {
    Key key;
    Node* node = nullptr;
    std::uint32_t first = 0, count = 0;  // files; count 0: the listing
};

struct LaterFirst {
    bool operator()(const Task& a, const Task& b) const { return a.key > b.key; }
};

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

    std::mutex mutex;
    std::condition_variable workReady;      // for the workers
    std::condition_variable findingsReady;  // for the caller
    // Tasks not started, each kind in the walk's order; guarded by mutex.
    std::priority_queue<Task, std::vector<Task>, LaterFirst> listings;
    std::priority_queue<Task, std::vector<Task>, LaterFirst> pieces;
    // Started and not yet taken by the caller; guarded.
    std::size_t listingsAhead = 0;
    std::set<Key> listingKeysAhead;  // the keys of those listings
    std::size_t piecesAhead = 0;
    Key needed;                         // what the caller waits for or takes next; guarded
    std::unordered_set<Node*> holders;  // the nodes holding a handle; guarded
    std::atomic<bool> stopping{false};  // the walk is over: workers leave
    std::size_t idleWorkers = 0;        // workers waiting for a task; guarded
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
    bool takeTask(std::unique_lock<std::mutex>& lock, Task& task);
    void list(Node& node);
    void examine(Node& node, std::uint32_t first, std::uint32_t count, FileExaminer& examiner);
    const OpenDirectory* acquire(Node& node);  // holds with the mutex held
    void release(Node& node);
    void closeIfIdle(Node& node);
    void closeHandle(Node& node);
    void shedHandles();

    void walk();
    bool visit(Node& node);
    void waitFor(std::unique_lock<std::mutex>& lock, const Key& key, const void* what,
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
            std::lock_guard<std::mutex> lock(mutex);
            findingsReady.notify_one();
        }
    }
    // A directory the walk reaches before one already listed ahead is listed
    // beyond the look-ahead (up to twice it): else a look-ahead spent on
    // subdirectories further on would make the walk down wait for each
    // directory in turn.
    bool listingEarlierThanAhead(const Key& key) const {
        return listingsAhead < 2 * listingBudget && !listingKeysAhead.empty() &&
               key < *listingKeysAhead.rbegin();
    }
    // With the mutex held: the caller took a listing or a piece.
    void taken(std::size_t& ahead, std::size_t budget) {
        // A worker held back by the look-ahead is woken once there is room
        // for a few tasks, not for every one.
        if (ahead-- == budget - std::min<std::size_t>(budget / 2, threads)) wakeWorkers(threads);
    }
};

// --- Workers ---

bool ThreadedWalk::State::takeTask(std::unique_lock<std::mutex>& lock, Task& task) {
    (void)lock;
    // What the caller needs is always taken; anything further ahead only
    // within the look-ahead; the earlier in the walk first.
    const bool canList =
        !listings.empty() && (listingsAhead < listingBudget || listings.top().key <= needed ||
                              listingEarlierThanAhead(listings.top().key));
    const bool canScan =
        !pieces.empty() && (piecesAhead < pieceBudget || pieces.top().key <= needed);
    if (!canList && !canScan) return false;
    const bool list = canList && (!canScan || listings.top().key < pieces.top().key);
    auto& tasks = list ? listings : pieces;
    ++(list ? listingsAhead : piecesAhead);
    if (list) listingKeysAhead.insert(tasks.top().key);
    const Task& next = tasks.top();
    // The top is taken apart right away: moving its key out spares a copy.
    task = std::move(const_cast<Task&>(next));
    tasks.pop();
    return true;
}

void ThreadedWalk::State::work(unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        Task task;
        while (!stopping.load() && !takeTask(lock, task)) {
            ++idleWorkers;
            workReady.wait(lock);
            --idleWorkers;
        }
        if (stopping.load()) return;
        if (task.count == 0) {
            lock.unlock();
            list(*task.node);
        } else {
            ++task.node->users;
            lock.unlock();
            examine(*task.node, task.first, task.count, examiners[worker]);
        }
        lock.lock();
    }
}

// Opens the directory relative to its parent (the first one by its path),
// reads it, and makes its subdirectories' and files' tasks. All of it but
// handing the results over is done without the mutex.
void ThreadedWalk::State::list(Node& node) {
    OpenDirectory directory;
    const OpenDirectory* parent = nullptr;
    if (!node.parent) {
        directory = OpenDirectory::root(node.path);
    } else {
        {
            std::lock_guard<std::mutex> lock(mutex);
            parent = acquire(*node.parent);
        }
        if (parent) directory = OpenDirectory::child(*parent, node.entry.Name, node.entry.Identity);
    }

    std::vector<DirEntry> subdirectories;
    if (directory.valid()) {
        DirectorySearch listing;
        DirEntry F;
        for (int rc =
                 listing.findFirstIn(directory.handle().fd, criteria.SearchMask, fa::PlainFiles, F);
             rc == 0; rc = listing.findNext(F))
            node.files.push_back(F);
        if (criteria.Recursion)
            for (int rc = listing.search("*", fa::Directories, F); rc == 0;
                 rc = listing.findNext(F))
                subdirectories.push_back(std::move(F));
    }
    std::vector<Task> made;
    node.children.reserve(subdirectories.size());
    for (std::uint32_t i = 0; i < subdirectories.size(); ++i) {
        auto child = std::make_unique<Node>();
        child->parent = &node;
        child->index = i;
        child->key = childKey(node.key, 1 + i);
        child->path = node.path + subdirectories[i].Name + '/';
        child->entry = std::move(subdirectories[i]);
        made.push_back({child->key, child.get(), 0, 0});
        node.children.push_back(std::move(child));
    }
    const auto count = static_cast<std::uint32_t>(node.files.size());
    if (perFileWork && count > 0) {
        node.findings = std::make_unique<std::atomic<std::uint8_t>[]>(count);
        for (std::uint32_t first = 0; first < count; first += piece) {
            Key key = childKey(node.key, 0);
            key.push_back(first / piece);
            made.push_back({std::move(key), &node, first, std::min(piece, count - first)});
        }
    }

    std::size_t wake = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (parent) {
            release(*node.parent);
            --node.parent->childrenUnopened;
            closeIfIdle(*node.parent);
        }
        node.opened = directory.valid();
        if (node.opened) {
            node.device = directory.device();
            node.inode = directory.inode();
            node.directory = std::move(directory);
            holders.insert(&node);
        }
        node.childrenUnopened = static_cast<std::uint32_t>(node.children.size());
        node.piecesLeft = static_cast<std::uint32_t>(made.size() - node.children.size());
        for (Task& task : made) (task.count == 0 ? listings : pieces).push(std::move(task));
        if (holders.size() > maxHandles) shedHandles();
        closeIfIdle(node);
        wake = std::min(made.size(), idleWorkers);
        node.listed.store(true);
    }
    for (std::size_t i = 0; i < wake; ++i) workReady.notify_one();
    wakeCaller(&node.listed);
}

void ThreadedWalk::State::examine(Node& node, std::uint32_t first, std::uint32_t count,
                                  FileExaminer& examiner) {
    DirectoryHandle handle = node.directory.handle();
    handle.handlesFd = processHandles.fd();
    const FileExaminer::StopCheck stop = [this] { return cut.load(std::memory_order_relaxed); };
    for (std::uint32_t i = first; i < first + count && !stopping.load(); ++i) {
        const bool fold = foldGuess.load(std::memory_order_relaxed);
        const FileExaminer::Verdict verdict = examiner.examine(handle, node.files[i], fold, stop);
        const Finding finding = verdict == FileExaminer::Verdict::Found    ? Finding::Found
                                : verdict == FileExaminer::Verdict::Failed ? Finding::Failed
                                                                           : Finding::NotFound;
        node.findings[i].store(static_cast<std::uint8_t>(finding) | (fold ? FoldBit : 0));
        wakeCaller(&node.findings[i]);
    }
    std::lock_guard<std::mutex> lock(mutex);
    --node.piecesLeft;
    release(node);
    closeIfIdle(node);
    if (awaited.load() == &node) findingsReady.notify_one();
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
        } else if (const OpenDirectory* parent = acquire(*node.parent)) {
            again = OpenDirectory::child(*parent, node.entry.Name, same);
            release(*node.parent);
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

void ThreadedWalk::State::closeHandle(Node& node) {
    node.directory.close();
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
void ThreadedWalk::State::waitFor(std::unique_lock<std::mutex>& lock, const Key& key,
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

    std::unique_lock<std::mutex> lock(mutex);
    waitFor(lock, node.key, &node.listed, [&node] { return node.listed.load(); });
    listingKeysAhead.erase(node.key);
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
            if ((i + 1) % piece == 0 || i + 1 == count) {
                lock.lock();
                taken(piecesAhead, pieceBudget);
                lock.unlock();
            }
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
    return criteria.Recursion && !node.children.empty();
}

// A finding made with the other fold setting, made again here.
Finding ThreadedWalk::State::examineAgain(Node& node, std::size_t i, bool fold) {
    const OpenDirectory* directory = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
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
    std::lock_guard<std::mutex> lock(mutex);
    if (directory) release(node);
    closeIfIdle(node);
    return finding;
}

// The walk is done with `node` and everything below it: it goes, once no
// worker touches it any more.
void ThreadedWalk::State::finish(Node& node) {
    if (!node.parent) return;
    std::unique_lock<std::mutex> lock(mutex);
    waitFor(lock, node.key, &node, [&node] { return node.piecesLeft == 0 && node.users == 0; });
    if (node.directory.valid()) closeHandle(node);
    node.parent->children[node.index].reset();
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
    s.listings.push({Key{}, s.root.get(), 0, 0});
    for (unsigned i = 0; i < s.threads; ++i) s.workers.emplace_back([&s, i] { s.work(i); });
    s.walk();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
        s.cut = true;
    }
    s.workReady.notify_all();
    for (std::thread& worker : s.workers) worker.join();
    s.workers.clear();
    s.listings = {};
    s.pieces = {};
    s.holders.clear();
    s.root.reset();
    s.processHandles.close();
    s.stopping = false;
    s.listingsAhead = s.piecesAhead = 0;
    s.listingKeysAhead.clear();
}

const SearchCounters& ThreadedWalk::counters() const { return m->counters; }

bool ThreadedWalk::aborted() const { return m->aborted; }
