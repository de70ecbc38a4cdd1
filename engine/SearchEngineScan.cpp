// The content scan: whether one file holds the search text.

#include <algorithm>
#include <cstring>
#include <new>

#include "DirEntry.h"
#include "FileReader.h"
#include "SearchEngine.h"
#include "SearchSink.h"

void SearchEngine::SearchFile(const DirectoryHandle& directory, const std::string& FName,
                              const DirEntry& F, const FileDetails* known) {
    const auto L = static_cast<std::int64_t>(m_criteria.SearchString.size());
    // FIFOs, sockets and devices are never opened (the reader makes sure of
    // that also for entries that change meanwhile), and a file smaller than
    // the text is never read. A file is measured on the open file: a stat by
    // name first cost as much as the open itself, a sixth of a whole search.
    if (F.Type == EntryType::Special || F.Type == EntryType::Directory) return;
    if (known && (!known->Regular || known->Size < L)) return;
    try {
        FileReader file;
        if (!file.open(directory, F)) return;  // passed over without a word
        if (file.size() < L) return;
        if (scanContents(file)) {
            m_sink.matched(FName);
            ++m_counters.MatchCount;
        }
    } catch (...) {
        // The file is closed by now, and the buffer is the run's, not the file's.
        if (m_sink.scanFailed(FName) == SearchSink::FailureAnswer::Abort) m_aborted = true;
    }
}

namespace {

// Blocks are read to a 64-byte boundary. Block offsets in the file are
// multiples of the page size, and the kernel's copy out of the page cache runs
// at a quarter of its rate when the destination's offset within a page is 1 to
// 31 bytes past the source's, as the 16-byte header of a plain large
// allocation puts it.
constexpr std::size_t ReadAlignment = 64;

}  // namespace

void SearchEngine::AlignedDelete::operator()(unsigned char* p) const {
    ::operator delete[](p, std::align_val_t(ReadAlignment));
}

// Reads the file block by block up to the size it had when opened (a file
// that grows meanwhile is read that far, one that shrinks up to its new end)
// and stops at the first occurrence. Each block is scanned together with the
// last L - 1 bytes before it, kept in front of the place the block is read to.
// Between two blocks the sink may end the scan (Stop, Close): a file can be
// endless, or slow, to read.
bool SearchEngine::scanContents(FileReader& file) {
    const std::size_t L = m_matcher.length();
    const std::size_t overlap = L - 1;
    const std::size_t front = (overlap + ReadAlignment - 1) / ReadAlignment * ReadAlignment;
    if (!m_buffer) {
        m_buffer.reset(static_cast<unsigned char*>(
            ::operator new[](front + m_blockSize, std::align_val_t(ReadAlignment))));
    }
    unsigned char* const block = m_buffer.get() + front;
    const std::int64_t size = file.size();
    std::int64_t total = 0;
    std::size_t kept = 0;  // bytes before `block` that belong to the window
    while (total < size) {
        if (total > 0 && m_sink.stopScan()) return false;
        const auto request = static_cast<std::size_t>(
            std::min<std::int64_t>(size - total, static_cast<std::int64_t>(m_blockSize)));
        const std::int64_t n = file.read(block, request);
        if (n <= 0) return false;  // failed, or the file ended early: what was scanned counts
        total += n;
        const unsigned char* const window = block - kept;
        const std::size_t length = kept + static_cast<std::size_t>(n);
        // Asked for every block: the menu may change it between directories.
        const bool fold = m_sink.foldCase();
        if (length >= L && m_matcher.find(window, length, fold) != ContentMatcher::npos)
            return true;
        kept = std::min(overlap, length);
        std::memmove(block - kept, window + length - kept, kept);
    }
    return false;
}
