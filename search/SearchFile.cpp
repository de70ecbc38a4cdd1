// The content scan: whether one file holds the search text.

#include <algorithm>
#include <cstring>
#include <exception>

#include "DirectorySearch.h"
#include "FileReader.h"
#include "SearchEngine.h"
#include "SearchSink.h"

void SearchEngine::SearchFile(const DirectorySearch& directory, const std::string& FName,
                              const DirEntry& F) {
    const auto L = static_cast<std::int64_t>(m_criteria.SearchString.size());
    FileDetails details;
    // Gone by now: passed over. FIFOs, sockets and devices are never opened,
    // and a file smaller than the text cannot hold it.
    if (!directory.details(F, details) || !details.Regular || details.Size < L) return;
    try {
        FileReader file;
        if (!file.open(directory.directoryFd(), F.Name)) return;  // passed over without a word
        if (scanContents(file)) {
            m_sink.matched(FName);
            ++m_counters.MatchCount;
        }
    } catch (...) {
        // The file is closed by now, and the buffer is the run's, not the file's.
        if (m_sink.scanFailed(FName) == SearchSink::FailureAnswer::Abort) m_aborted = true;
    }
}

// Reads the file block by block up to the size it had when opened (a file
// that grows meanwhile is read that far, one that shrinks up to its new end)
// and stops at the first occurrence. Each block is scanned together with the
// last L - 1 bytes of the one before it.
bool SearchEngine::scanContents(FileReader& file) {
    const std::size_t L = m_matcher.length();
    const std::size_t overlap = L - 1;
    if (!m_buffer) m_buffer = std::make_unique_for_overwrite<unsigned char[]>(m_blockSize + overlap);
    unsigned char* const buffer = m_buffer.get();
    const std::int64_t size = file.size();
    std::int64_t total = 0;
    std::size_t kept = 0;  // bytes of the previous block at the buffer's start
    while (total < size) {
        const auto request =
            static_cast<std::size_t>(std::min<std::int64_t>(size - total, static_cast<std::int64_t>(m_blockSize)));
        const std::int64_t n = file.read(buffer + kept, request);
        if (n <= 0) return false;  // failed, or the file ended early: what was scanned counts
        total += n;
        const std::size_t window = kept + static_cast<std::size_t>(n);
        // Asked for every block: the menu may change it between directories.
        const bool fold = m_sink.foldCase();
        if (window >= L && m_matcher.find(buffer, window, fold) != ContentMatcher::npos) return true;
        kept = std::min(overlap, window);
        std::memmove(buffer, buffer + window - kept, kept);
    }
    return false;
}
