#pragma once

#include <string>

#include "SearchCriteria.h"

class DirectorySearch;
class SearchSink;
struct DirEntry;

/// One search run's walk: the directory, on request every directory below it
/// depth first, the name and date filters, and the content scan. Knows no
/// widget; everything it shows goes through the sink.
class SearchEngine {
public:
    SearchEngine(const SearchCriteria& criteria, SearchSink& sink);

    /// Walks from criteria.SearchRoot. Returns when the walk is done, stopped
    /// by the sink, or aborted after a scan failure.
    void run();

    const SearchCounters& counters() const { return m_counters; }

    /// True when the user chose Abort after a scan failure.
    bool aborted() const { return m_aborted; }

private:
    void RecursiveSearch(const std::string& SRoot);
    bool passesDateFilter(const DirectorySearch& directory, const DirEntry& entry) const;
    void SearchFile(const DirectorySearch& directory, const std::string& FName, const DirEntry& F);

    const SearchCriteria& m_criteria;
    SearchSink& m_sink;
    SearchCounters m_counters;
    bool m_stopped = false;
    bool m_aborted = false;
};
