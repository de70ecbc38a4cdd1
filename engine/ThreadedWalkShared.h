#pragma once

// What the threaded walk's caller and its workers share: the lock and the
// data it guards, the atomics of the hand-over, and the criteria. The
// caller's half is ThreadedWalkCaller, the workers' ThreadedWalkWorkers; a
// run as a whole is ThreadedWalk.cpp. The protocol is described in
// ThreadedWalk.h.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "AdaptiveMutex.h"
#include "ContentMatcher.h"
#include "NamePattern.h"
#include "PartedScans.h"
#include "SearchCriteria.h"
#include "WalkHandles.h"
#include "WalkNode.h"
#include "WalkTasks.h"

struct ThreadedWalkShared {
    // Files are examined a few at a time: enough to keep a worker's overhead
    // small, few enough that the caller gets them soon.
    static constexpr std::uint32_t ScanPiece = 32;    // files whose contents are read
    static constexpr std::uint32_t StampPiece = 128;  // files whose stamp only is read
    // Searching in archives: each archive is read whole by the worker whose
    // piece holds it, so a folder of archives goes to as many workers.
    static constexpr std::uint32_t ArchivePiece = 8;

    ThreadedWalkShared(const SearchCriteria& c, const ContentMatcher& m, unsigned t);
    ThreadedWalkShared(const ThreadedWalkShared&) = delete;
    ThreadedWalkShared& operator=(const ThreadedWalkShared&) = delete;

    // The workers' own copies, read-only: a worker left in the kernel by a
    // file that does not answer may outlive the search that started it (see
    // ThreadedWalk::run()), and touches nothing but the walk's state.
    const SearchCriteria criteria;
    const ContentMatcher matcher;
    const unsigned threads;
    const bool perFileWork;                         // files are opened or stamped, not only named
    const std::vector<NamePattern> skippedFolders;  // criteria.SkipDirs, made once

    bool skipsFolder(std::string_view name) const {
        return std::any_of(skippedFolders.begin(), skippedFolders.end(),
                           [name](const NamePattern& p) { return p.matches(name); });
    }

    // The lock, the two conditions waited for with it, and what it guards.
    AdaptiveMutex mutex;
    std::condition_variable_any workReady;      // for the workers
    std::condition_variable_any findingsReady;  // for the caller
    WalkTasks tasks;
    WalkHandles handles;
    PartedScans partedScans;
    std::size_t idleWorkers = 0;  // workers waiting for a task
    bool held = false;            // a failure is being reported: no task is taken
    // A finding the caller wants made again with another fold setting: taken
    // before any other task, since the caller waits for it.
    struct Recheck {
        WalkNode* node = nullptr;
        std::uint32_t index = 0;
        bool fold = false;
    };
    std::vector<Recheck> rechecks;

    // Read and written without the lock.
    std::atomic<bool> stopping{false};  // the walk is over: workers leave
    // What the caller waits for (a listed flag, a finding, a node to be let
    // go of), so that only the worker who settles it wakes the caller.
    std::atomic<const void*> awaited{nullptr};
    std::atomic<bool> closing{false};    // scans end between blocks: the program is ending
    std::atomic<bool> stopGiven{false};  // the user's Stop: archives end between members
    std::atomic<bool> foldGuess{true};   // the fold setting the caller took last

    // Which workers have left work(), so that the walk's end can tell those
    // it may join from those held in the kernel; guarded by leftMutex.
    std::mutex leftMutex;
    std::condition_variable workerLeft;
    std::vector<bool> left;

    // With the mutex held; only threads that wait are woken.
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
};
