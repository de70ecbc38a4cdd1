#pragma once

// A run of the threaded walk: what the caller and the workers share
// (ThreadedWalkShared.h), the caller's half (ThreadedWalkCaller) and the
// workers' (ThreadedWalkWorkers). The protocol is described in ThreadedWalk.h.

#include <chrono>
#include <cstddef>

#include "ThreadedWalk.h"
#include "ThreadedWalkCaller.h"
#include "ThreadedWalkShared.h"
#include "ThreadedWalkWorkers.h"

// Shared with the workers' threads: it lives until the last one leaves.
struct ThreadedWalk::State {
    // How long the walk's end waits for the workers to leave. A worker held
    // in the kernel by a file that does not answer (a dead network mount)
    // is left there: the program must be able to end all the same.
    static constexpr auto WorkersLeaveWithin = std::chrono::milliseconds(250);

    State(const SearchCriteria& c, const ContentMatcher& m, SearchListener& s, unsigned t,
          std::size_t blockSize, FileExaminer::Reading reading)
        : shared(c, m, t), workers(shared, blockSize, reading), caller(shared, s) {}

    ThreadedWalkShared shared;
    ThreadedWalkWorkers workers;  // touched by the workers' threads alone
    ThreadedWalkCaller caller;    // touched by the thread that runs the walk alone
};
