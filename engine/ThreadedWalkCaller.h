#pragma once

// The threaded walk's caller: the walk in its order, every report, and
// findings asked for again with another fold setting. It runs on the thread
// that called ThreadedWalk::run() alone, and opens and reads nothing of the
// search's, so that a file that does not answer holds a worker, never the
// window. The protocol is described in ThreadedWalk.h.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdaptiveMutex.h"
#include "NamePattern.h"
#include "SearchListener.h"
#include "ThreadedWalkShared.h"
#include "WalkNode.h"
#include "WalkOrder.h"

class ThreadedWalkCaller {
public:
    // While it waits, the caller asks the listener this often whether to close,
    // which lets the window answer events.
    static constexpr auto WaitSlice = std::chrono::milliseconds(5);
    // ... and as often in a long run of findings that are ready.
    static constexpr std::size_t FilesPerClosePoll = 256;

    ThreadedWalkCaller(ThreadedWalkShared& shared, SearchListener& listener)
        : listener(listener),
          m_shared(shared),
          m_pattern(shared.criteria.SearchMask, shared.criteria.IgnoreNameCase) {}
    ThreadedWalkCaller(const ThreadedWalkCaller&) = delete;
    ThreadedWalkCaller& operator=(const ThreadedWalkCaller&) = delete;

    /// Walks the tree from `root`, the workers running. Memory the caller
    /// cannot have ends the walk (memoryFailed).
    void walk();
    /// Tells the listener that the walk cannot go on, with the directory it was in.
    void reportCannotGoOn();

    // The caller's alone.
    SearchListener& listener;
    std::unique_ptr<WalkNode> root;
    std::vector<std::thread> workers;  // started, and joined or let go of, by run()
    SearchCounters counters;
    bool stopped = false;
    bool aborted = false;
    bool closed = false;         // the program ends: the caller stopped waiting for the workers
    bool memoryFailed = false;   // the walk ended for want of memory ...
    std::string memoryFailedIn;  // ... in this directory's text
    bool noWorker = false;       // not one worker could be started

private:
    void walkFrom(std::string& path);
    SearchListener::FailureAnswer reportFailure(const std::string& path);
    SearchListener::FailureAnswer heldWhile(
        const std::function<SearchListener::FailureAnswer()>& ask);
    bool visit(WalkNode& node, const std::string& directory);
    bool waitFor(std::unique_lock<AdaptiveMutex>& lock, const WalkPlace& place, const void* what,
                 const std::function<bool()>& ready);
    std::uint16_t examineAgain(WalkNode& node, std::size_t i, bool fold);
    void pollClose();
    void finish(WalkNode& node);
    bool reportMembers(const std::string& path, const ArchiveFindings& found);

    ThreadedWalkShared& m_shared;
    NamePattern m_pattern;  // searching in archives: which of the listed files it names
};
