#include "MatchingLines.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "EditorLineCounter.h"
#include "FileReader.h"
#include "Utf8Tail.h"

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The part of the file that the reading holds: `size` bytes from file offset
// `start` on.
struct Held {
    const unsigned char* data;
    std::int64_t start;
    std::size_t size;
};

}  // namespace

MatchingLinesReader::MatchingLinesReader(const std::string& text, bool fold,
                                         EditorTextLimits limits, std::size_t blockSize)
    : m_matcher(text),
      m_fold(fold),
      m_limits(limits),
      m_blockSize(std::max<std::size_t>(blockSize, 1)) {}

namespace {

// The line that holds the text at file offset `match`, around the text: from
// the line's start where the text lies close to it, the line whole where it
// is short, otherwise cut to DisplayBytes without splitting a character.
bool describe(const FileReader& file, const Held& held, std::int64_t end, std::int64_t match,
              std::size_t length, std::int64_t lineStart, MatchingLine& line) {
    const auto L = static_cast<std::int64_t>(length);
    const std::int64_t from = match + L - lineStart <= MatchingLinesReader::DisplayBytes
                                  ? lineStart
                                  : std::max(lineStart, match - MatchingLinesReader::BeforeBytes);
    // One byte more than is given, to tell whether the line ends there.
    const std::int64_t to =
        std::min(end, std::max(from + MatchingLinesReader::DisplayBytes, match + L) + 1);
    const auto textEnd = static_cast<std::size_t>(match + L - from);
    const std::int64_t heldEnd = held.start + static_cast<std::int64_t>(held.size);
    std::string bytes;
    if (from >= held.start)
        bytes.assign(reinterpret_cast<const char*>(held.data + (from - held.start)),
                     static_cast<std::size_t>(std::min(to, heldEnd) - from));
    // Read from the file only what the block does not hold: the start of a
    // line begun in an earlier block, or the rest of one that goes on past it.
    if (from < held.start ||
        (heldEnd < to && bytes.find_first_of("\r\n", textEnd) == std::string::npos)) {
        bytes.resize(static_cast<std::size_t>(to - from));
        const std::int64_t n = file.readAt(bytes.data(), bytes.size(), from);
        if (n < match + L - from) return false;
        bytes.resize(static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = bytes.find_first_of("\r\n", textEnd);
    std::size_t begin = 0;
    line.cutBefore = from > lineStart;
    if (line.cutBefore)
        while (begin < 3 && begin < bytes.size() &&
               isContinuation(static_cast<unsigned char>(bytes[begin])))
            ++begin;
    if (lineEnd != std::string::npos) {
        bytes.resize(lineEnd);
        line.cutAfter = false;
    } else {
        const std::size_t given =
            std::max(textEnd, static_cast<std::size_t>(MatchingLinesReader::DisplayBytes));
        line.cutAfter =
            bytes.size() > given || from + static_cast<std::int64_t>(bytes.size()) < end;
        if (bytes.size() > given) bytes.resize(given);
        if (line.cutAfter && bytes.size() > textEnd)
            bytes.resize(bytes.size() - incompleteUtf8Tail(bytes.data(), bytes.size()));
    }
    line.text = bytes.substr(begin);
    line.textStart = static_cast<std::size_t>(match - from) - begin;
    line.textLength = length;
    return true;
}

}  // namespace

// The blocks are read as the scan reads them. The lines are counted up to
// where a block's matches can begin (its last L - 1 bytes are counted with
// the next block, where they are compared again), and each match's line is
// counted up to it; once a line is listed, the counting goes on to its end
// and the search after it.
MatchingLinesOutcome MatchingLinesReader::read(const std::string& path,
                                               MatchingLinesSink& sink) const {
    MatchingLinesOutcome outcome;
    FileReader file;
    if (!file.openPath(path)) {
        outcome.end = MatchingLinesOutcome::End::CannotOpen;
        outcome.failure = file.openFailure();
        return outcome;
    }
    const std::size_t L = m_matcher.length();
    const std::int64_t end = std::min(file.size(), m_limits.maxBytes);
    // The byte limit applied if the file still goes on where it cut: a file
    // may have shrunk since it was opened.
    const auto goesOnPastLimit = [&file, this] {
        char probe;
        return file.readAt(&probe, 1, m_limits.maxBytes) > 0;
    };
    if (L == 0 || end < static_cast<std::int64_t>(L)) {
        outcome.cutBytes = end == m_limits.maxBytes && goesOnPastLimit();
        return outcome;
    }
    const std::size_t overlap = L - 1;
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(overlap + m_blockSize);
    } catch (const std::bad_alloc&) {
        outcome.end = MatchingLinesOutcome::End::ReadFailed;
        return outcome;
    }
    EditorLineCounter lines(m_limits.maxLineLength, m_limits.maxLines);
    std::int64_t at = 0;       // where the next block is read from
    std::size_t kept = 0;      // bytes before `at` at the buffer's start, not yet counted
    std::int64_t listed = -1;  // the file line listed last
    while (at < end && !lines.full()) {
        const auto request = static_cast<std::size_t>(
            std::min<std::int64_t>(end - at, static_cast<std::int64_t>(m_blockSize)));
        const std::int64_t n = file.readAt(buffer.data() + kept, request, at);
        if (n < 0) {
            outcome.end = MatchingLinesOutcome::End::ReadFailed;
            return outcome;
        }
        const Held held{buffer.data(), at - static_cast<std::int64_t>(kept),
                        kept + static_cast<std::size_t>(n)};
        at += n;
        const bool last = n == 0 || at >= end;
        const std::size_t counted = last                  ? held.size
                                    : held.size > overlap ? held.size - overlap
                                                          : 0;
        std::size_t fed = 0;
        std::size_t searchFrom = 0;
        while (!lines.full() && searchFrom < counted) {
            std::size_t found =
                m_matcher.find(held.data + searchFrom, held.size - searchFrom, m_fold);
            if (found == ContentMatcher::npos) break;
            found += searchFrom;
            if (found >= counted) break;
            if (found > fed) fed = lines.feed(held.data, fed, found, held.start, false);
            if (lines.full()) break;
            if (found == fed) lines.settleBefore(held.data[found]);
            if (lines.full()) break;
            if (lines.fileLines() != listed) {
                MatchingLine line;
                line.number = lines.lineOfNext();
                if (line.number >= m_limits.maxLines) break;
                if (!describe(file, held, end, held.start + static_cast<std::int64_t>(found), L,
                              lines.lineStart(), line)) {
                    outcome.end = MatchingLinesOutcome::End::ReadFailed;
                    return outcome;
                }
                listed = lines.fileLines();
                outcome.cutForDisplay = outcome.cutForDisplay || line.cutBefore || line.cutAfter;
                sink.found(std::move(line));
            }
            // On past this line: a line is listed once.
            fed = lines.feed(held.data, fed, counted, held.start, true);
            if (!lines.stoppedAtLineEnd()) break;
            searchFrom = static_cast<std::size_t>(lines.lineStart() - held.start);
        }
        if (!lines.full()) fed = lines.feed(held.data, fed, counted, held.start, false);
        if (last || lines.full()) break;
        kept = held.size - counted;
        std::memmove(buffer.data(), held.data + counted, kept);
        if (sink.blockRead()) {
            outcome.end = MatchingLinesOutcome::End::Stopped;
            return outcome;
        }
    }
    lines.finish();
    outcome.cutLines = lines.cut() || (lines.full() && lines.offset() < end);
    outcome.cutBytes = !outcome.cutLines && at >= m_limits.maxBytes && goesOnPastLimit();
    return outcome;
}
