#pragma once

// The threaded walk's state, shared by its files: ThreadedWalk.cpp (a run
// as a whole), ThreadedWalkWorkers.cpp (the workers' tasks),
// and ThreadedWalkCaller.cpp (the walk in its order, every report, and
// findings made again with another fold setting).
// The protocol is described in ThreadedWalk.h.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdaptiveMutex.h"
#include "ContentMatcher.h"
#include "FileExaminer.h"
#include "OpenDirectory.h"
#include "PartedScans.h"
#include "SearchCriteria.h"
#include "SearchListener.h"
#include "ThreadedWalk.h"
#include "WalkHandles.h"
#include "WalkNode.h"
#include "WalkOrder.h"
#include "WalkTasks.h"

inline Finding asFinding(FileExaminer::Verdict verdict) {
    switch (verdict) {
        case FileExaminer::Verdict::Found:
            return Finding::Found;
        case FileExaminer::Verdict::Failed:
            return Finding::Failed;
        case FileExaminer::Verdict::Unreadable:
            return Finding::Unreadable;
        case FileExaminer::Verdict::NotFound:
            break;
    }
    return Finding::NotFound;
}

/// The verdict `examiner` just gave, as a file's finding is stored.
inline std::uint16_t storedVerdict(FileExaminer::Verdict verdict, bool fold,
                                   const FileExaminer& examiner) {
    const bool unreadable = verdict == FileExaminer::Verdict::Unreadable;
    return storedValue(asFinding(verdict), fold, unreadable ? examiner.unreadableError() : 0);
}

struct ThreadedWalk::State {
    // Files are examined a few at a time: enough to keep a worker's overhead
    // small, few enough that the caller gets them soon.
    static constexpr std::uint32_t ScanPiece = 32;    // files whose contents are read
    static constexpr std::uint32_t StampPiece = 128;  // files whose stamp only is read
    // While it waits, the caller asks the sink this often whether to stop,
    // which lets the window answer events.
    static constexpr auto WaitSlice = std::chrono::milliseconds(5);
    // ... and as often in a long run of findings that are ready.
    static constexpr std::size_t FilesPerClosePoll = 256;
    // How long the walk's end waits for the workers to leave. A worker held
    // in the kernel by a file that does not answer (a dead network mount)
    // is left there: the program must be able to end all the same.
    static constexpr auto WorkersLeaveWithin = std::chrono::milliseconds(250);

    State(const SearchCriteria& c, const ContentMatcher& m, SearchListener& s, unsigned t,
          std::size_t blockSize, FileExaminer::Reading reading);

    // The workers' own copies: a worker left in the kernel by a file that
    // does not answer may outlive the search that started it (see run()),
    // and touches nothing but this state.
    const SearchCriteria criteria;
    const ContentMatcher matcher;
    SearchListener& sink;  // the caller's alone
    const unsigned threads;
    const bool perFileWork;  // files are opened or stamped, not only named

    AdaptiveMutex mutex;
    std::condition_variable_any workReady;      // for the workers
    std::condition_variable_any findingsReady;  // for the caller
    // Guarded by mutex.
    WalkTasks tasks;
    WalkHandles handles;
    PartedScans partedScans;
    std::size_t idleWorkers = 0;  // workers waiting for a task

    std::atomic<bool> stopping{false};  // the walk is over: workers leave
    // What the caller waits for (a listed flag, a finding, a node to be let
    // go of), so that only the worker who settles it wakes the caller.
    std::atomic<const void*> awaited{nullptr};
    std::atomic<bool> closing{false};  // scans end between blocks: the program is ending
    bool held = false;  // a failure is being reported: no task is taken; guarded by mutex
    std::atomic<bool> foldGuess{true};  // the fold setting the caller took last

    // A finding the caller wants made again with another fold setting: taken
    // before any other task, since the caller waits for it. Guarded by mutex.
    struct Recheck {
        WalkNode* node = nullptr;
        std::uint32_t index = 0;
        bool fold = false;
    };
    std::vector<Recheck> rechecks;

    std::vector<FileExaminer> examiners;  // one per worker
    std::vector<std::thread> workers;
    // Which workers have left work(), so that the walk's end can tell those
    // it may join from those held in the kernel; guarded by leftMutex.
    std::mutex leftMutex;
    std::condition_variable workerLeft;
    std::vector<bool> left;
    ProcessHandles processHandles;  // for the run
    std::unique_ptr<WalkNode> root;

    // The caller's.
    SearchCounters counters;
    bool stopped = false;
    bool aborted = false;
    bool closed = false;         // the program ends: the caller stopped waiting for the workers
    bool memoryFailed = false;   // the walk ended for want of memory ...
    std::string memoryFailedIn;  // ... in this directory's text
    bool noWorker = false;       // not one worker could be started

    // The workers (ThreadedWalkWorkers.cpp).
    void work(unsigned worker);
    void leave(unsigned worker);
    struct Listing {
        OpenDirectory directory;
        std::uint32_t pieces = 0;  // of the files to be examined
    };
    Listing list(WalkNode& node, const OpenDirectory* parent, bool parentFellShort,
                 int parentError);
    OpenDirectory open(WalkNode& node, const OpenDirectory* parent, bool& fellShort, int& error);
    void listEntries(WalkNode& node, Listing& made);
    void dropListing(WalkNode& node, Listing& made);
    void install(WalkNode& node, const OpenDirectory* parent, Listing made);
    void examine(WalkNode& node, std::uint32_t first, std::uint32_t count, FileExaminer& examiner);
    void examineFiles(WalkNode& node, std::uint32_t first, std::uint32_t count,
                      FileExaminer& examiner);
    void recheck(const Recheck& wanted, const OpenDirectory* directory, bool fellShort,
                 FileExaminer& examiner);
    bool giveBackHandles();

    // The caller (ThreadedWalkCaller.cpp): it opens
    // and reads nothing of the search's, so that a file that does not answer
    // holds a worker, never the window.
    void walk();
    void walkFrom(std::string& path);
    void reportCannotGoOn();
    SearchListener::FailureAnswer reportFailure(const std::string& path);
    bool visit(WalkNode& node, const std::string& directory);
    bool waitFor(std::unique_lock<AdaptiveMutex>& lock, const WalkPlace& place, const void* what,
                 const std::function<bool()>& ready);
    std::uint16_t examineAgain(WalkNode& node, std::size_t i, bool fold);
    void pollClose();
    void finish(WalkNode& node);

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
