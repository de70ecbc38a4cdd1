#include "SearchEngine.h"

#include <deque>

#include "DirectorySearch.h"
#include "FileAttributes.h"
#include "SearchSink.h"

/// A directory whose subdirectories are being visited: its entries, and the
/// length of its text, which is a prefix of the deepest directory's.
struct SearchEngine::Level {
    DirectorySearch listing;
    std::size_t rootLength = 0;
    bool started = false;
};

SearchEngine::SearchEngine(const SearchCriteria& criteria, SearchSink& sink)
    : m_criteria(criteria), m_sink(sink), m_matcher(criteria.SearchString) {}

void SearchEngine::setBlockSize(std::size_t bytes) {
    m_blockSize = bytes > 0 ? bytes : 1;
    m_buffer.reset();
}

void SearchEngine::run() {
    m_counters = {};
    m_stopped = false;
    m_aborted = false;
    RecursiveSearch(m_criteria.SearchRoot);
    m_chain.clear();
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

    DirectorySearch& directory = level.listing;
    DirEntry F;
    std::string FName = SRoot;
    for (int rc = directory.findFirstIn(here.fd, m_criteria.SearchMask, fa::PlainFiles, F);
         rc == 0 && !m_aborted; rc = directory.findNext(F)) {
        FName.resize(SRoot.size());
        FName += F.Name;
        m_sink.lookingAt(FName);
        ++m_counters.FileCount;
        // The stamp is read only when a bound is in force; the scan reuses it.
        FileDetails details;
        const bool detailsRead = m_criteria.CheckAfterDT || m_criteria.CheckBeforeDT;
        if (detailsRead && !passesDateFilter(directory, F, details)) continue;
        if (!m_criteria.SearchString.empty()) {
            SearchFile(here, FName, F, detailsRead ? &details : nullptr);
        } else {
            m_sink.matched(FName);
            ++m_counters.MatchCount;
        }
    }
    directory.releaseHandle();  // the chain's, which it keeps for the subdirectories
    if (m_criteria.Recursion && !m_aborted) return true;
    m_chain.leave();
    return false;
}

bool SearchEngine::passesDateFilter(const DirectorySearch& directory, const DirEntry& entry,
                                    FileDetails& details) const {
    // Gone between listing and now: nothing to compare, nothing to list.
    if (!directory.details(entry, details)) return false;
    if (m_criteria.CheckAfterDT && details.Time < m_criteria.AfterDT) return false;
    if (m_criteria.CheckBeforeDT && details.Time >= m_criteria.BeforeDT) return false;
    return true;
}
