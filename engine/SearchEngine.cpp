#include "SearchEngine.h"

#include <algorithm>
#include <deque>
#include <new>
#include <thread>

#include "DirectorySearch.h"
#include "FileAttributes.h"
#include "FileExaminer.h"
#include "SearchSink.h"
#include "ThreadedWalk.h"

/// A directory whose subdirectories are being visited: its entries, and the
/// length of its text, which is a prefix of the deepest directory's.
struct SearchEngine::Level {
    DirectorySearch listing;
    std::size_t rootLength = 0;
    bool started = false;
};

SearchEngine::SearchEngine(const SearchCriteria& criteria, SearchSink& sink)
    : m_criteria(criteria), m_sink(sink), m_matcher(criteria.SearchString) {}

SearchEngine::~SearchEngine() = default;

void SearchEngine::setBlockSize(std::size_t bytes) { m_blockSize = bytes > 0 ? bytes : 1; }

void SearchEngine::setThreads(unsigned threads) { m_threads = threads; }

unsigned SearchEngine::defaultThreads() {
    constexpr unsigned MostWorkers = 8;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores > 2 ? cores - 1 : cores, MostWorkers);
}

void SearchEngine::run() {
    m_counters = {};
    m_readOnRing = 0;
    m_stopped = false;
    m_aborted = false;
    // The threaded walk holds a handle for every directory it has listed
    // ahead; under a descriptor limit too low for that, one thread walks.
    if (m_threads > 1 && ThreadedWalk::descriptorsSuffice()) {
        ThreadedWalk walk(m_criteria, m_matcher, m_sink, m_threads, m_blockSize, m_reading);
        if (walk.run()) {
            m_counters = walk.counters();
            m_aborted = walk.aborted();
            m_readOnRing = walk.readOnRing();
            return;
        }
        // Not one thread could be had: the caller walks alone.
    }
    m_examiner = std::make_unique<FileExaminer>(m_criteria, m_matcher, m_blockSize);
    // One file at a time, the ring's round trips cost more than the system
    // calls they spare (three times as long here): it pays only with many
    // files in flight, as each thread of the threaded walk keeps them.
    m_examiner->setReading(FileExaminer::Reading::SystemCalls);
    RecursiveSearch(m_criteria.SearchRoot);
    m_readOnRing = m_examiner->readOnRing();
    m_chain.clear();
    m_examiner.reset();
}

// Depth first and pre-order, as a recursion would go, but on a stack of its
// own: no depth of tree can exhaust the thread's stack, and the directory
// texts share one string instead of a copy per level.
void SearchEngine::RecursiveSearch(const std::string& SRoot) {
    std::string path = SRoot;
    std::deque<Level> levels;
    levels.emplace_back().rootLength = path.size();
    if (!searchDirectory(path, nullptr, levels.back())) levels.pop_back();
    while (!levels.empty() && !m_stopped && !m_aborted) {
        Level& level = levels.back();
        DirEntry F;
        const int rc = level.started ? level.listing.findNext(F)
                                     : level.listing.search("*", fa::Directories, F);
        level.started = true;
        if (rc != 0) {
            levels.pop_back();
            m_chain.leave();
            continue;
        }
        path.resize(level.rootLength);
        path += F.Name;
        path += '/';
        levels.emplace_back().rootLength = path.size();
        if (!searchDirectory(path, &F, levels.back())) levels.pop_back();
    }
}

bool SearchEngine::searchDirectory(const std::string& SRoot, const DirEntry* listed, Level& level) {
    if (m_stopped || m_sink.enterDirectory()) {
        m_stopped = true;
        return false;
    }
    ++m_counters.DirCount;
    // One that cannot be opened, or is no longer what was listed, is counted
    // and delivers nothing.
    if (!(listed ? m_chain.enter(*listed) : m_chain.openRoot(SRoot))) return false;
    const DirectoryHandle here = m_chain.deepest();

    // The fold setting is taken once per directory, as the threaded walk
    // takes it: a change from the menu applies from the next directory on.
    const bool fold = m_sink.foldCase();
    const bool perFileWork =
        !m_criteria.SearchString.empty() || m_criteria.CheckAfterDT || m_criteria.CheckBeforeDT;
    const FileExaminer::StopCheck stop = [this] { return m_sink.stopScan(); };

    DirectorySearch& directory = level.listing;
    DirEntry F;
    int first = 0;
    try {
        first = directory.findFirstIn(here.fd, m_criteria.SearchMask, fa::PlainFiles, F);
    } catch (const std::bad_alloc&) {
        // No memory for the listing: reported in its place, as a failed scan is.
        directory.close();
        m_chain.leave();
        if (m_sink.scanFailed(SRoot.empty() ? std::string(".") : SRoot) ==
            SearchSink::FailureAnswer::Abort)
            m_aborted = true;
        return false;
    }
    std::string FName = SRoot;
    for (int rc = first; rc == 0 && !m_aborted; rc = directory.findNext(F)) {
        FName.resize(SRoot.size());
        FName += F.Name;
        m_sink.lookingAt(FName);
        ++m_counters.FileCount;
        const FileExaminer::Verdict verdict =
            perFileWork ? m_examiner->examine(here, F, fold, stop) : FileExaminer::Verdict::Found;
        if (verdict == FileExaminer::Verdict::Found) {
            m_sink.matched(FName);
            ++m_counters.MatchCount;
        } else if (verdict == FileExaminer::Verdict::Failed &&
                   m_sink.scanFailed(FName) == SearchSink::FailureAnswer::Abort) {
            m_aborted = true;
        }
    }
    directory.releaseHandle();  // the chain's, which it keeps for the subdirectories
    if (m_criteria.Recursion && !m_aborted) return true;
    m_chain.leave();
    return false;
}
