#include "SearchEngine.h"

#include "DirectorySearch.h"
#include "FileAttributes.h"
#include "SearchSink.h"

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
    m_accessTimeRefusedIn = -1;
    RecursiveSearch(m_criteria.SearchRoot);
}

void SearchEngine::RecursiveSearch(const std::string& SRoot) {
    if (m_stopped || m_sink.enterDirectory()) {
        m_stopped = true;
        return;
    }
    ++m_counters.DirCount;

    DirectorySearch directory;
    DirEntry F;
    std::string FName = SRoot;
    for (int rc = directory.findFirst(SRoot + m_criteria.SearchMask, fa::PlainFiles, F); rc == 0;
         rc = directory.findNext(F)) {
        FName.resize(SRoot.size());
        FName += F.Name;
        m_sink.lookingAt(FName);
        ++m_counters.FileCount;
        // The stamp is read only when a bound is in force; the scan reuses it.
        FileDetails details;
        const bool detailsRead = m_criteria.CheckAfterDT || m_criteria.CheckBeforeDT;
        if (detailsRead && !passesDateFilter(directory, F, details)) continue;
        if (!m_criteria.SearchString.empty()) {
            SearchFile(directory, FName, F, detailsRead ? &details : nullptr);
            if (m_aborted) return;
        } else {
            m_sink.matched(FName);
            ++m_counters.MatchCount;
        }
    }
    // The handle is closed before descending, so depth costs no descriptors.
    directory.releaseHandle();

    if (!m_criteria.Recursion) return;
    for (int rc = directory.search("*", fa::Directories, F); rc == 0; rc = directory.findNext(F)) {
        RecursiveSearch(SRoot + F.Name + '/');
        if (m_stopped || m_aborted) return;
    }
}

bool SearchEngine::passesDateFilter(const DirectorySearch& directory, const DirEntry& entry,
                                    FileDetails& details) const {
    // Gone between listing and now: nothing to compare, nothing to list.
    if (!directory.details(entry, details)) return false;
    if (m_criteria.CheckAfterDT && details.Time < m_criteria.AfterDT) return false;
    if (m_criteria.CheckBeforeDT && details.Time >= m_criteria.BeforeDT) return false;
    return true;
}
