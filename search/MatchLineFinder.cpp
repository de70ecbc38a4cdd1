#include "MatchLineFinder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "EditorLineCounter.h"
#include "EditorTextLimits.h"
#include "FileReader.h"
#include "LineAroundText.h"

namespace {

// Read around the text to show its line: enough for LineChars characters on
// either side however many bytes each takes (at most four).
constexpr std::int64_t ContextBytes = 4 * MatchLineFinder::LineChars + 32;

// Where the line that goes on at `from` of `piece` ends: at CR, LF, U+2029,
// U+FDD0 or U+FDD1, as the editor ends lines; the piece's end if none does.
std::size_t lineEnd(const std::string& piece, std::size_t from) {
    for (std::size_t at = from; at < piece.size(); ++at) {
        const char c = piece[at];
        if (c == '\n' || c == '\r') return at;
        if (c == '\xE2' && piece.compare(at, 3, "\xE2\x80\xA9") == 0) return at;
        if (c == '\xEF' && (piece.compare(at, 3, "\xEF\xB7\x90") == 0 ||
                            piece.compare(at, 3, "\xEF\xB7\x91") == 0))
            return at;
    }
    return std::string::npos;
}

QString decoded(const std::string& bytes, std::size_t from, std::size_t to) {
    return QString::fromUtf8(bytes.data() + from, static_cast<qsizetype>(to - from));
}

// The line that holds the text at `match`, which begins at `lineStart`:
// read again around the text, and cut to LineChars characters, the text
// whole and as much of the line on either side as the room leaves.
std::optional<MatchLine> describe(const FileReader& file, std::int64_t match, std::size_t length,
                                  std::int64_t number, std::int64_t lineStart) {
    const std::int64_t from = std::max(lineStart, match - ContextBytes);
    const std::int64_t to =
        std::min(file.size(), match + static_cast<std::int64_t>(length) + ContextBytes);
    std::string piece(static_cast<std::size_t>(to - from), '\0');
    const std::int64_t n = file.readAt(piece.data(), piece.size(), from);
    const auto textStart = static_cast<std::size_t>(match - from);
    const std::size_t textEnd = textStart + length;
    if (n < static_cast<std::int64_t>(textEnd)) return std::nullopt;
    piece.resize(static_cast<std::size_t>(n));
    std::size_t end = lineEnd(piece, textEnd);
    bool cutAfter = false;
    if (end == std::string::npos) {
        end = piece.size();
        cutAfter = from + n < file.size();
    }
    const QString before = decoded(piece, 0, textStart);
    const QString text = decoded(piece, textStart, textEnd);
    const QString after = decoded(piece, textEnd, end);

    MatchLine line;
    line.number = number;
    line.text =
        lineAroundText(before, text, after, from > lineStart, cutAfter, MatchLineFinder::LineChars);
    return line;
}

}  // namespace

MatchLineFinder::MatchLineFinder(const std::string& text, bool fold, std::size_t blockSize)
    : m_matcher(text), m_fold(fold), m_blockSize(std::max<std::size_t>(blockSize, 1)) {}

// As the scan reads: block by block up to the size the file had when opened,
// each block compared together with the last L - 1 bytes before it, so that
// a text across a block boundary is found. The lines before each block are
// counted as the editor counts them as it is passed (the last L - 1 bytes
// with the next block); the line's start may lie many blocks back.
std::optional<MatchLine> MatchLineFinder::find(const std::string& path,
                                               const StopCheck& stop) const {
    const std::size_t L = m_matcher.length();
    if (L == 0) return std::nullopt;
    try {
        FileReader file;
        if (!file.openPath(path) || file.size() < static_cast<std::int64_t>(L)) return std::nullopt;
        const std::size_t overlap = L - 1;
        std::vector<unsigned char> buffer(overlap + m_blockSize);
        // The editor's lines as its status line numbers them, past its
        // limit of lines too: the tip has no reason to stop counting.
        EditorLineCounter lines(EditorTextLimits().maxLineLength,
                                std::numeric_limits<std::int64_t>::max());
        std::int64_t at = 0;   // where the next block is read from
        std::size_t kept = 0;  // bytes before `at` at the buffer's start, not yet counted
        while (at < file.size()) {
            if (at > 0 && stop && stop()) return std::nullopt;
            const auto request = static_cast<std::size_t>(
                std::min<std::int64_t>(file.size() - at, static_cast<std::int64_t>(m_blockSize)));
            const std::int64_t n = file.readAt(buffer.data() + kept, request, at);
            if (n <= 0) return std::nullopt;
            const std::int64_t start = at - static_cast<std::int64_t>(kept);
            const std::size_t size = kept + static_cast<std::size_t>(n);
            at += n;
            const std::size_t found = m_matcher.find(buffer.data(), size, m_fold);
            if (found != ContentMatcher::npos) {
                lines.feed(buffer.data(), 0, found, start, false);
                lines.settleBefore(buffer[found]);
                return describe(file, start + static_cast<std::int64_t>(found), L,
                                lines.lineOfNext(), lines.lineStart());
            }
            const std::size_t next = std::min(overlap, size);
            lines.feed(buffer.data(), 0, size - next, start, false);
            std::memmove(buffer.data(), buffer.data() + size - next, next);
            kept = next;
        }
    } catch (...) {
        // No memory for the block: the tip shows the path alone.
    }
    return std::nullopt;
}
