/*
 * Derives from the criteria and the thread count what the caller and workers share: piece size,
 * look-ahead limits and whether files need more than their names.
 */
#include "ThreadedWalkShared.h"

#include "ThreadedWalk.h"

namespace {

// An empty list gives no patterns, and skipsFolder() then skips nothing.
std::vector<NamePattern> patternsOf(const std::vector<std::string>& texts) {
    std::vector<NamePattern> patterns;
    patterns.reserve(texts.size());
    for (const std::string& text : texts) patterns.emplace_back(text);
    return patterns;
}

}  // namespace

// Members initialize in the header's order, so threads and perFileWork must stay declared before
// tasks and handles, which read them. A count of 0 becomes 1 thread. SearchArchives picks the
// piece first: even with a search string, pieces hold 8 files, not 32.
ThreadedWalkShared::ThreadedWalkShared(const SearchCriteria& c, const ContentMatcher& m, unsigned t)
    : criteria(c),
      matcher(m),
      threads(std::max(1u, t)),
      perFileWork(!c.SearchString.empty() || c.CheckAfterDT || c.CheckBeforeDT ||
                  c.SearchArchives || c.sizeLimited()),
      skippedFolders(patternsOf(c.SkipDirs)),
      // A directory listed ahead keeps its handle until its files are
      // examined: the look-ahead stays within the handles allowed.
      tasks(threads,
            std::min<std::size_t>(ThreadedWalk::ListingsAheadPerThread * threads,
                                  WalkHandles::allowed(ThreadedWalk::MaxHandles) / 2),
            ThreadedWalk::PiecesAheadPerThread * threads,
            c.SearchArchives         ? ArchivePiece
            : c.SearchString.empty() ? StampPiece
                                     : ScanPiece),
      handles(WalkHandles::allowed(ThreadedWalk::MaxHandles), perFileWork),
      partedScans([this](std::size_t n) { wakeWorkers(n); }, closing) {}
