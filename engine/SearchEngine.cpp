#include "SearchEngine.h"

#include <algorithm>
#include <memory>
#include <new>

#include "SearchListener.h"
#include "ThreadedWalk.h"
#include "UsableCores.h"

SearchEngine::SearchEngine(const SearchCriteria& criteria, SearchListener& listener)
    : m_criteria(criteria), m_listener(listener), m_matcher(criteria.SearchString) {}

SearchEngine::~SearchEngine() = default;

void SearchEngine::setBlockSize(std::size_t bytes) { m_blockSize = bytes > 0 ? bytes : 1; }

void SearchEngine::setThreads(unsigned threads) { m_threads = threads; }

unsigned SearchEngine::defaultThreads() {
    constexpr unsigned MostWorkers = 12;
    const unsigned cores = usablecores::count();
    return std::min(cores > 2 ? cores - 1 : cores, MostWorkers);
}

void SearchEngine::run() {
    m_counters = {};
    m_readOnRing = 0;
    m_aborted = false;
    // Many threads hold a handle for every directory they have listed ahead;
    // under a descriptor limit too low for that, one thread lists and reads.
    const unsigned threads = ThreadedWalk::descriptorsSuffice() ? std::max(1u, m_threads) : 1u;
    // One file at a time, the ring's round trips cost more than the system
    // calls they spare (three times as long here): it pays only with many
    // files in flight, as each of many threads keeps them.
    const FileExaminer::Reading reading =
        threads == 1 ? FileExaminer::Reading::SystemCalls : m_reading;
    std::unique_ptr<ThreadedWalk> walk;
    try {
        walk = std::make_unique<ThreadedWalk>(m_criteria, m_matcher, m_listener, threads,
                                              m_blockSize, reading);
    } catch (const std::bad_alloc&) {
        // Nothing could be looked at, which is said.
        const std::string& root = m_criteria.SearchRoot;
        m_listener.cannotGoOn(root.empty() ? std::string(".") : root,
                              SearchListener::Shortage::Memory);
        return;
    }
    walk->run();
    m_counters = walk->counters();
    m_aborted = walk->aborted();
    m_readOnRing = walk->readOnRing();
}
