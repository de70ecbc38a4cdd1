#include "ThreadedWalk.h"

#include <algorithm>
#include <exception>
#include <new>

#include "DescriptorLimit.h"
#include "ThreadedWalkState.h"

ThreadedWalk::State::State(const SearchCriteria& c, const ContentMatcher& m, SearchListener& s,
                           unsigned t, std::size_t blockSize, FileExaminer::Reading reading)
    : criteria(c),
      matcher(m),
      sink(s),
      threads(std::max(1u, t)),
      perFileWork(!c.SearchString.empty() || c.CheckAfterDT || c.CheckBeforeDT),
      // A directory listed ahead keeps its handle until its files are
      // examined: the look-ahead stays within the handles allowed.
      tasks(threads,
            std::min<std::size_t>(ListingsAheadPerThread * threads,
                                  WalkHandles::allowed(MaxHandles) / 2),
            PiecesAheadPerThread * threads, c.SearchString.empty() ? StampPiece : ScanPiece),
      handles(WalkHandles::allowed(MaxHandles), perFileWork),
      partedScans([this](std::size_t n) { wakeWorkers(n); }, closing) {
    for (unsigned i = 0; i < threads; ++i) {
        examiners.emplace_back(criteria, matcher, blockSize);
        examiners.back().setReading(reading);
        examiners.back().setDescriptorsWanted([this] { return giveBackHandles(); });
    }
}

ThreadedWalk::ThreadedWalk(const SearchCriteria& criteria, const ContentMatcher& matcher,
                           SearchListener& sink, unsigned threads, std::size_t blockSize,
                           FileExaminer::Reading reading)
    : m(std::make_shared<State>(criteria, matcher, sink, threads, blockSize, reading)) {}

ThreadedWalk::~ThreadedWalk() = default;

void ThreadedWalk::run() {
    State& s = *m;
    s.counters = {};
    s.closing = false;
    s.foldGuess = s.sink.foldCase();
    // As many workers as can be had: a limit on the user's processes, or on
    // memory for their stacks, leaves fewer, or none.
    bool memoryShort = false;
    try {
        s.root = std::make_unique<WalkNode>();
        s.root->path = s.criteria.SearchRoot;
        s.tasks.start(*s.root);
        s.left.assign(s.threads, false);
        s.workers.reserve(s.threads);
        for (unsigned i = 0; i < s.threads; ++i)
            s.workers.emplace_back([state = m, i] {
                state->work(i);
                state->leave(i);
            });
    } catch (const std::bad_alloc&) {
        memoryShort = true;
    } catch (const std::exception&) {
    }
    if (s.workers.empty()) {
        s.noWorker = !memoryShort;
        s.reportCannotGoOn();
        return;
    }

    s.walk();
    {
        std::lock_guard<AdaptiveMutex> lock(s.mutex);
        s.stopping = true;
        s.closing = true;
    }
    s.workReady.notify_all();
    // Every worker leaves at once (a scan ends between two blocks), but for
    // one that a read holds in the kernel: that one is let go of, and keeps
    // the state alive until it leaves, if ever.
    bool allLeft = true;
    {
        std::unique_lock<std::mutex> lock(s.leftMutex);
        const auto started = s.workers.size();
        const auto everyoneLeft = [&s, started] {
            return std::all_of(s.left.begin(), s.left.begin() + started, [](bool l) { return l; });
        };
        allLeft = s.workerLeft.wait_for(lock, State::WorkersLeaveWithin, everyoneLeft);
        for (std::size_t i = 0; i < started; ++i) {
            if (s.left[i])
                s.workers[i].join();
            else
                s.workers[i].detach();
        }
    }
    s.workers.clear();
    if (allLeft) {
        s.tasks.clear();
        s.rechecks.clear();
        s.handles.clear();
        s.partedScans.clear();
        s.root.reset();
        s.processHandles.close();
    }
    // With what the walk held let go of, the report has the most memory.
    if (s.memoryFailed) s.reportCannotGoOn();
}

bool ThreadedWalk::descriptorsSuffice() { return descriptorlimit::current() >= FewestDescriptors; }

const SearchCounters& ThreadedWalk::counters() const { return m->counters; }

bool ThreadedWalk::aborted() const { return m->aborted; }

// A worker let go of may still be finishing its batch, on its ring too: its
// count is read as it stands.
std::uint64_t ThreadedWalk::readOnRing() const {
    std::uint64_t files = 0;
    for (const FileExaminer& examiner : m->examiners) files += examiner.readOnRing();
    return files;
}
