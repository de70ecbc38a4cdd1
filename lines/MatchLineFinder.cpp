#include "MatchLineFinder.h"

#include <algorithm>
#include <limits>

#include "ArchiveMemberReader.h"
#include "BlockReader.h"
#include "EditorLineCounter.h"
#include "EditorLineRules.h"
#include "EditorTextLimits.h"
#include "FileReader.h"
#include "LineAroundText.h"

namespace {

// Read around the text to show its line: enough for LineChars characters on
// either side however many bytes each takes (at most four).
constexpr std::int64_t ContextBytes = 4 * MatchLineFinder::LineChars + 32;

QString decoded(const std::string& bytes, std::size_t from, std::size_t to) {
    return QString::fromUtf8(bytes.data() + from, static_cast<qsizetype>(to - from));
}

// The line that holds the text at `match`, which begins at `lineStart`:
// read again around the text, and elided to LineChars characters, the text
// whole and as much of the line on either side as the room leaves.
template <class Source>
std::optional<MatchLine> describe(const Source& file, std::int64_t match, std::size_t length,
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
    std::size_t end = lineEndIn(piece, textEnd);
    bool elidedAfter = false;
    if (end == std::string::npos) {
        end = piece.size();
        elidedAfter = from + n < file.size();
    }
    const QString before = decoded(piece, 0, textStart);
    const QString text = decoded(piece, textStart, textEnd);
    const QString after = decoded(piece, textEnd, end);

    MatchLine line;
    line.number = number;
    line.text = lineAroundText(before, text, after, from > lineStart, elidedAfter,
                               MatchLineFinder::LineChars);
    return line;
}

// The first line that holds the text, numbered as the editor's status line
// numbers it (the reader counts the lines), past its limit of lines too:
// the tip has no reason to stop counting. The line's start may lie many
// blocks back.
class FirstLine {
public:
    explicit FirstLine(const MatchLineFinder::AbandonCheck& abandon) : m_abandon(abandon) {}

    bool matched(const ReadBlock& block, std::size_t at) {
        m_match = block.start + static_cast<std::int64_t>(at);
        return false;
    }
    bool abandoned() { return m_abandon && m_abandon(); }

    std::int64_t match() const { return m_match; }

private:
    const MatchLineFinder::AbandonCheck& m_abandon;
    std::int64_t m_match = -1;
};

}  // namespace

MatchLineFinder::MatchLineFinder(const std::string& text, bool fold, std::size_t blockSize)
    : m_matcher(text), m_fold(fold), m_blockSize(std::max<std::size_t>(blockSize, 1)) {}

std::optional<MatchLine> MatchLineFinder::find(const std::string& path, const AbandonCheck& abandon,
                                               std::size_t archiveLength) const {
    if (m_matcher.length() == 0) return std::nullopt;
    try {
        if (archiveLength > 0) {
            ArchiveMemberReader member;
            if (!member.open(path, archiveLength)) return std::nullopt;
            return findIn(member, abandon);
        }
        FileReader file;
        if (!file.openPath(path)) return std::nullopt;
        return findIn(file, abandon);
    } catch (...) {
        // No memory for the block: the tip shows the path alone.
    }
    return std::nullopt;
}

template <class Source>
std::optional<MatchLine> MatchLineFinder::findIn(const Source& file,
                                                 const AbandonCheck& abandon) const {
    const std::size_t L = m_matcher.length();
    if (file.size() < static_cast<std::int64_t>(L)) return std::nullopt;
    FirstLine first(abandon);
    EditorLineCounter lines(EditorTextLimits().maxLineLength,
                            std::numeric_limits<std::int64_t>::max());
    BlockBuffer buffer;
    if (BlockReader(m_matcher, m_fold, m_blockSize)
            .read(file, 0, file.size(), buffer, first, lines) != BlockReader::End::SinkEnded)
        return std::nullopt;
    return describe(file, first.match(), L, lines.lineOfNext(), lines.lineStart());
}
