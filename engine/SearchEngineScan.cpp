// The content scan: whether one file holds the search text.

#include <algorithm>
#include <cstring>
#include <new>

#include "DirectorySearch.h"
#include "FileReader.h"
#include "SearchEngine.h"
#include "SearchSink.h"

void SearchEngine::SearchFile(const DirectorySearch& directory, const std::string& FName,
                              const DirEntry& F, const FileDetails* known) {
    const auto L = static_cast<std::int64_t>(m_criteria.SearchString.size());
    // FIFOs, sockets and devices are never opened, and a file smaller than
    // the text is never read. An entry the listing already knows as a regular
    // file is opened straight away and measured on the open file: a stat by
    // name first cost as much as the open itself, a sixth of a whole search.
    // Anything else (a link, above all) is looked at before it is opened.
    const bool lookFirst = known || !F.Regular;
    FileDetails details;
    if (known)
        details = *known;
    else if (lookFirst && !directory.details(F, details))
        return;  // gone by now
    if (lookFirst && (!details.Regular || details.Size < L)) return;
    try {
        // Files of one directory mostly have one owner: once the system has
        // refused to keep a file's access time there (not the user's file),
        // the others are opened without asking, saving a second open each.
        FileReader::AccessTime accessTime{m_accessTimeRefusedIn != m_counters.DirCount};
        FileReader file;
        const bool opened = file.open(directory.directoryFd(), F.Name, &accessTime);
        if (accessTime.refused) m_accessTimeRefusedIn = m_counters.DirCount;
        if (!opened) return;  // passed over without a word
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
