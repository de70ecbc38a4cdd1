#include "MatchingLines.h"

#include <algorithm>
#include <new>

#include "ArchiveMemberReader.h"
#include "BlockReader.h"
#include "EditorLineCounter.h"
#include "EditorLineRules.h"
#include "FileReader.h"
#include "Utf8Tail.h"

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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
// is short, otherwise elided to DisplayBytes without splitting a character.
template <class Source>
bool describe(const Source& file, const ReadBlock& held, std::int64_t end, std::int64_t match,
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
    if (from < held.start || (heldEnd < to && lineEndIn(bytes, textEnd) == std::string::npos)) {
        bytes.resize(static_cast<std::size_t>(to - from));
        const std::int64_t n = file.readAt(bytes.data(), bytes.size(), from);
        if (n < match + L - from) return false;
        bytes.resize(static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = lineEndIn(bytes, textEnd);
    std::size_t begin = 0;
    line.elidedBefore = from > lineStart;
    if (line.elidedBefore)
        while (begin < 3 && begin < bytes.size() &&
               isContinuation(static_cast<unsigned char>(bytes[begin])))
            ++begin;
    if (lineEnd != std::string::npos) {
        bytes.resize(lineEnd);
        line.elidedAfter = false;
    } else {
        const std::size_t given =
            std::max(textEnd, static_cast<std::size_t>(MatchingLinesReader::DisplayBytes));
        line.elidedAfter =
            bytes.size() > given || from + static_cast<std::int64_t>(bytes.size()) < end;
        if (bytes.size() > given) bytes.resize(given);
        if (line.elidedAfter && bytes.size() > textEnd)
            bytes.resize(bytes.size() - incompleteUtf8Tail(bytes.data(), bytes.size()));
    }
    line.text = bytes.substr(begin);
    line.textStart = static_cast<std::size_t>(match - from) - begin;
    line.textLength = length;
    return true;
}

}  // namespace

namespace {

// Every line that holds the text, numbered as the editor counts lines (the
// reader counts them, and tells of each such line once).
template <class Source>
class EveryLine {
public:
    EveryLine(const Source& file, std::int64_t end, std::size_t length, EditorTextLimits limits,
              const EditorLineCounter& lines, MatchingLinesReceiver& receiver)
        : m_file(file),
          m_end(end),
          m_length(length),
          m_maxLines(limits.maxLines),
          m_lines(lines),
          m_receiver(receiver) {}

    bool matched(const ReadBlock& block, std::size_t at) {
        MatchingLine line;
        line.number = m_lines.lineOfNext();
        // A part of a line past the last the editor holds: the counting
        // ends within its next character.
        if (line.number >= m_maxLines) return true;
        // A stream's end, where it has been read to it, is known by now.
        if (!describe(m_file, block, std::min(m_end, m_file.size()),
                      block.start + static_cast<std::int64_t>(at), m_length, m_lines.lineStart(),
                      line)) {
            m_readFailed = true;
            return false;
        }
        m_elided = m_elided || line.elidedBefore || line.elidedAfter;
        m_receiver.receive(std::move(line));
        return true;
    }

    bool abandoned() { return m_receiver.blockRead(); }

    bool readFailed() const { return m_readFailed; }
    bool elided() const { return m_elided; }

private:
    const Source& m_file;
    std::int64_t m_end;
    std::size_t m_length;
    std::int64_t m_maxLines;
    const EditorLineCounter& m_lines;
    MatchingLinesReceiver& m_receiver;
    bool m_readFailed = false;
    bool m_elided = false;
};

}  // namespace

MatchingLinesOutcome MatchingLinesReader::read(const std::string& path,
                                               MatchingLinesReceiver& receiver,
                                               std::size_t archiveLength) const {
    MatchingLinesOutcome outcome;
    if (archiveLength > 0) {
        ArchiveMemberReader member;
        if (!member.open(path, archiveLength)) {
            outcome.end = MatchingLinesOutcome::End::CannotOpen;
            outcome.failure = member.openFailure();
            return outcome;
        }
        return readFrom(member, member.size(), receiver);
    }
    FileReader file;
    if (!file.openPath(path)) {
        outcome.end = MatchingLinesOutcome::End::CannotOpen;
        outcome.failure = file.openFailure();
        return outcome;
    }
    return readFrom(file, file.size(), receiver);
}

template <class Source>
MatchingLinesOutcome MatchingLinesReader::readFrom(const Source& file, std::int64_t size,
                                                   MatchingLinesReceiver& receiver) const {
    MatchingLinesOutcome outcome;
    const std::size_t L = m_matcher.length();
    const std::int64_t end = std::min(size, m_limits.maxBytes);
    // The byte limit applied if the file still goes on past it: a file
    // may have shrunk since it was opened.
    const auto goesOnPastLimit = [&file, this] {
        char probe;
        return file.readAt(&probe, 1, m_limits.maxBytes) > 0;
    };
    if (L == 0 || end < static_cast<std::int64_t>(L)) {
        outcome.pastByteLimit = end == m_limits.maxBytes && goesOnPastLimit();
        return outcome;
    }
    EditorLineCounter counter(m_limits.maxLineLength, m_limits.maxLines);
    EveryLine<Source> lines(file, end, L, m_limits, counter, receiver);
    BlockBuffer buffer;
    BlockReader::End ended = BlockReader::End::ReadFailed;
    try {
        ended =
            BlockReader(m_matcher, m_fold, m_blockSize).read(file, 0, end, buffer, lines, counter);
    } catch (const std::bad_alloc&) {
    }
    outcome.elided = lines.elided();
    if (ended == BlockReader::End::Abandoned) {
        outcome.end = MatchingLinesOutcome::End::Abandoned;
        return outcome;
    }
    if (ended == BlockReader::End::ReadFailed || lines.readFailed()) {
        outcome.end = MatchingLinesOutcome::End::ReadFailed;
        return outcome;
    }
    counter.finish();
    outcome.pastLineLimit = counter.pastLimit() || (counter.full() && counter.offset() < end);
    // Where the lines do not end the reading, the counter takes every byte read.
    outcome.pastByteLimit =
        !outcome.pastLineLimit && counter.offset() >= m_limits.maxBytes && goesOnPastLimit();
    return outcome;
}
