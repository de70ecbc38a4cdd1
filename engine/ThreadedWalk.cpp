#include "ThreadedWalk.h"

#include <algorithm>
#include <exception>
#include <new>

#include "DescriptorLimit.h"
#include "ThreadedWalkState.h"

ThreadedWalk::ThreadedWalk(const SearchCriteria& criteria, const ContentMatcher& matcher,
                           SearchListener& listener, unsigned threads, std::size_t blockSize,
                           FileExaminer::Reading reading)
    : m(std::make_shared<State>(criteria, matcher, listener, threads, blockSize, reading)) {}

ThreadedWalk::~ThreadedWalk() = default;

void ThreadedWalk::run() {
    ThreadedWalkShared& s = m->shared;
    ThreadedWalkCaller& caller = m->caller;
    caller.counters = {};
    s.closing = false;
    s.foldGuess = caller.listener.foldCase();
    // As many workers as can be had: a limit on the user's processes, or on
    // memory for their stacks, leaves fewer, or none.
    bool memoryShort = false;
    try {
        caller.root = std::make_unique<WalkNode>();
        caller.root->path = s.criteria.SearchRoot;
        s.tasks.start(*caller.root);
        s.left.assign(s.threads, false);
        caller.workers.reserve(s.threads);
        for (unsigned i = 0; i < s.threads; ++i)
            caller.workers.emplace_back([state = m, i] {
                state->workers.work(i);
                state->workers.leave(i);
            });
    } catch (const std::bad_alloc&) {
        memoryShort = true;
    } catch (const std::exception&) {
    }
    if (caller.workers.empty()) {
        caller.noWorker = !memoryShort;
        caller.reportCannotGoOn();
        return;
    }

    caller.walk();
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
        const auto started = caller.workers.size();
        const auto everyoneLeft = [&s, started] {
            return std::all_of(s.left.begin(), s.left.begin() + started, [](bool l) { return l; });
        };
        allLeft = s.workerLeft.wait_for(lock, State::WorkersLeaveWithin, everyoneLeft);
        for (std::size_t i = 0; i < started; ++i) {
            if (s.left[i])
                caller.workers[i].join();
            else
                caller.workers[i].detach();
        }
    }
    caller.workers.clear();
    if (allLeft) {
        s.tasks.clear();
        s.rechecks.clear();
        s.handles.clear();
        s.partedScans.clear();
        caller.root.reset();
        m->workers.closeProcessHandles();
    }
    // With what the walk held let go of, the report has the most memory.
    if (caller.memoryFailed) caller.reportCannotGoOn();
}

bool ThreadedWalk::descriptorsSuffice() { return descriptorlimit::current() >= FewestDescriptors; }

const SearchCounters& ThreadedWalk::counters() const { return m->caller.counters; }

bool ThreadedWalk::aborted() const { return m->caller.aborted; }

std::uint64_t ThreadedWalk::readOnRing() const { return m->workers.readOnRing(); }
