#pragma once

#include <cstddef>
#include <memory>

#include "SearchCriteria.h"

class ContentMatcher;
class SearchSink;

/// A search's walk on a pool of threads. The workers list directories and
/// examine files ahead of the caller, in the walk's own order (depth first,
/// a directory's files before its subdirectories, names in byte order) and
/// within a bounded look-ahead; the caller's thread takes their findings in
/// that order and makes every report itself. The sink therefore sees exactly
/// what the single-threaded walk gives it: the same reports in the same
/// order, the same counts, Stop finishing the directory being shown, the fold
/// setting taken per directory (findings made with another one are made
/// again), a failure in its place. Nothing found ahead is reported or counted
/// unless the walk gets there.
///
/// Bounds, whatever the tree: per worker one read buffer (a block plus the
/// text's length); findings ahead of the caller, ListingsAheadPerThread
/// directories and PiecesAheadPerThread pieces of a few files per thread; directory
/// handles, those of the directories in the look-ahead and of those above
/// them, at most MaxHandles or a quarter of the process's descriptor limit;
/// beyond that, those only waiting for subdirectories to be opened are shed
/// and opened again when needed.
class ThreadedWalk {
public:
    static constexpr std::size_t ListingsAheadPerThread = 64;
    static constexpr std::size_t PiecesAheadPerThread = 512;
    static constexpr std::size_t MaxHandles = 1024;

    ThreadedWalk(const SearchCriteria& criteria, const ContentMatcher& matcher, SearchSink& sink,
                 unsigned threads, std::size_t blockSize);
    ~ThreadedWalk();
    ThreadedWalk(const ThreadedWalk&) = delete;
    ThreadedWalk& operator=(const ThreadedWalk&) = delete;

    /// The fewest descriptors the process may have for the walk to run on
    /// threads, and whether it may have that many.
    static constexpr std::size_t FewestDescriptors = 512;
    static bool descriptorsSuffice();

    /// Walks from criteria.SearchRoot; returns when done, stopped or aborted.
    void run();

    const SearchCounters& counters() const;
    bool aborted() const;

private:
    struct State;
    std::unique_ptr<State> m;
};
