#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ContentMatcher.h"
#include "FileExaminer.h"
#include "SearchCriteria.h"

class SearchListener;

/// One search run's walk: the directory, on request every directory below it
/// depth first, the name and date filters, and the content scan. Knows no
/// widget; everything it shows goes through the listener.
///
/// Directories are listed and files read on threads of the walk's own
/// (ThreadedWalk), never on the caller's, which only takes the findings in
/// order and reports them: a file that does not answer holds a worker, not
/// the window. Directories are opened by handle, each relative to the one
/// above it, and files relative to their directory, so no path length limits
/// the walk and no link swapped in for a subdirectory is entered.
class SearchEngine {
public:
    SearchEngine(const SearchCriteria& criteria, SearchListener& listener);
    ~SearchEngine();

    /// The most a content scan reads at once (blocks may be up to 8 MiB; 1 MiB
    /// read and scanned while still in the processor's cache ran a large
    /// file faster, with a smaller buffer); consecutive blocks overlap by the
    /// length of the text less one, so that no occurrence is lost at a block
    /// boundary.
    static constexpr std::size_t DefaultBlockSize = 1024 * 1024;

    /// Another block size (at least 1), so that tests can make occurrences
    /// fall across block boundaries in small files. Set before run().
    void setBlockSize(std::size_t bytes);

    /// How many threads list directories and read files: 1, the default, or
    /// more, which report exactly what one does; under a descriptor limit
    /// below ThreadedWalk::FewestDescriptors, one all the same. Set before
    /// run().
    void setThreads(unsigned threads);

    /// How the threaded walk reads files for their contents: through
    /// io_uring where it can be had (the default), or with system calls
    /// alone. The results are the same; where io_uring cannot be had (an
    /// older kernel, a sandbox that refuses it) the system calls serve
    /// silently. One thread reads with system calls: one file at a time, the
    /// ring gains nothing. Set before run().
    void setReading(FileExaminer::Reading reading) { m_reading = reading; }
    /// Files read through io_uring in the last run: for tests and measurements.
    std::uint64_t readOnRing() const { return m_readOnRing; }
    /// The cores the process may run on (its CPU mask), but one where there
    /// are more than two, and at most twelve: the threaded walk's workers,
    /// reading on their rings, seldom wait, the caller's thread that makes
    /// every report needs a core of its own, and beyond twelve workers some
    /// searches (a tree of small files) grew slower and their times spread
    /// (bench/README.md).
    static unsigned defaultThreads();

    /// Walks from criteria.SearchRoot. Returns when the walk is done, stopped
    /// by the listener, aborted after a scan failure, or ended for want of
    /// memory or threads (told as SearchListener::cannotGoOn()).
    void run();

    const SearchCounters& counters() const { return m_counters; }

    /// True when the user chose Abort after a scan failure.
    bool aborted() const { return m_aborted; }

private:
    const SearchCriteria& m_criteria;
    SearchListener& m_listener;
    SearchCounters m_counters;
    bool m_aborted = false;

    ContentMatcher m_matcher;
    std::size_t m_blockSize = DefaultBlockSize;
    unsigned m_threads = 1;
    FileExaminer::Reading m_reading = FileExaminer::Reading::Ring;
    std::uint64_t m_readOnRing = 0;
};
