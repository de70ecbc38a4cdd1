#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "ContentMatcher.h"
#include "FileReader.h"

/// The memory a BlockReader reads into: one block, with room in front of it
/// for the bytes kept from the block before. Allocated at the first reading
/// and kept for the next, as a search reads file after file.
class BlockBuffer {
public:
    /// Where a block of `blockSize` bytes goes, with `front` bytes before it
    /// (a multiple of BlockReader::Alignment). Throws std::bad_alloc.
    unsigned char* block(std::size_t front, std::size_t blockSize);

private:
    struct AlignedDelete {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char[], AlignedDelete> m_memory;
    std::size_t m_front = 0;
    std::size_t m_blockSize = 0;
};

/// A block as the reader hands it on: data[0, size) are the file's bytes
/// from offset `start` on, the block just read with the last L - 1 bytes of
/// the one before kept in front of it (L: the text's length).
struct ReadBlock {
    const unsigned char* data;
    std::size_t size;
    std::int64_t start;
};

/// What a reading does with what the matcher finds. The search only needs
/// to know that the text is there; the tooltip, the first line that holds
/// it; the matching-lines window, every such line. A sink only answers; the
/// reader decides where to look on from. A sink is bound at compile time,
/// so that the search's costs nothing per block.
///  - matched(block, at): the text begins at `at` of `block`; true looks on,
///    false ends the reading.
///  - abandoned(): asked before every block but the first; true ends the
///    reading, a file being endless or slow to read (the program closing,
///    a tip or window that no longer wants the lines).
template <class Sink>
concept BlockSink = requires(Sink sink, const ReadBlock& block, std::size_t at) {
    { sink.matched(block, at) } -> std::same_as<bool>;
    { sink.abandoned() } -> std::same_as<bool>;
};

/// What counts a file's lines for a reading that wants them, fed the bytes
/// in order (the editor's line counter is one):
///  - feed(data, from, to, base, untilLineEnd): takes data[from, to), the
///    bytes at file offsets base + from on, and with `untilLineEnd` stops
///    after a line end; returns where it stopped (earlier than `to` too once
///    full()).
///  - settleBefore(next): the byte after what was fed is `next`.
///  - offset(): the file offset of the next byte to be fed.
///  - fileLines(): the line ends seen; lineStart(): where the current line
///    began; stoppedAtLineEnd(): the last feed stopped after a line end.
///  - full(): the counting has ended, and the reading with it.
template <class Lines>
concept LineCounter = requires(Lines lines, const Lines& seen, const unsigned char* data,
                               std::size_t at, std::int64_t base, unsigned char next) {
    { lines.feed(data, at, at, base, true) } -> std::same_as<std::size_t>;
    lines.settleBefore(next);
    { seen.offset() } -> std::same_as<std::int64_t>;
    { seen.fileLines() } -> std::same_as<std::int64_t>;
    { seen.lineStart() } -> std::same_as<std::int64_t>;
    { seen.stoppedAtLineEnd() } -> std::same_as<bool>;
    { seen.full() } -> std::same_as<bool>;
};

/// What a reader reads from: readAt(buffer, count, offset) reads up to
/// `count` bytes at `offset`, giving their number, 0 at the end, -1 on a
/// failure. A FileReader is one; a stream (a member of an archive) is read
/// at the offsets that follow each other from 0 and may take no other.
template <class Source>
concept ByteSource = requires(const Source& source, void* buffer, std::size_t count,
                              std::int64_t offset) {
    { source.readAt(buffer, count, offset) } -> std::same_as<std::int64_t>;
};

/// Reads a part of a file block by block, up to the size the file had when
/// opened (a file that grows meanwhile is read that far, one that shrinks up
/// to its new end), and hands each block to the matcher and what it finds
/// to a sink. Each block is compared together with the last L - 1 bytes
/// before it, so that a text across a block boundary is found; the first
/// read of a part that does not start the file fetches those bytes too.
/// The text is looked for where it begins before the block's last L - 1
/// bytes (of every block but the last): those come again at the front of
/// the next block, which looks at them again.
///
/// Read without a line counter, every occurrence goes to the sink, the next
/// looked for from the byte after the last. Read with one, the lines are
/// counted up to each occurrence, and the sink is told of each line that
/// holds the text once, at its first occurrence: the counting goes on to
/// the line's end and the search after it.
class BlockReader {
public:
    /// Blocks are read to a 64-byte boundary. Block offsets in the file are
    /// multiples of the page size, and the kernel's copy out of the page
    /// cache runs at a quarter of its rate when the destination's offset
    /// within a page is 1 to 31 bytes past the source's, as the 16-byte
    /// header of a plain large allocation puts it.
    static constexpr std::size_t Alignment = 64;

    enum class End {
        Through,     // read to the end of the part
        SinkEnded,   // the sink ended it
        Abandoned,   // abandoned() said so
        ReadFailed,  // a read failed (errno says why)
        LinesFull,   // the line counter's counting ended
    };

    /// `fold`: a-z of the file's bytes are folded, as the matcher compares them.
    BlockReader(const ContentMatcher& matcher, bool fold, std::size_t blockSize);

    /// Reads `length` bytes of `file` from `offset` on into `buffer`. A
    /// stream is read from offset 0, its length as large as it may be.
    template <BlockSink Sink, ByteSource Source = FileReader>
    End read(const Source& file, std::int64_t offset, std::int64_t length, BlockBuffer& buffer,
             Sink& sink) const {
        return readBlocks<Sink, Uncounted>(file, offset, length, buffer, sink, nullptr);
    }
    /// The same, the lines counted by `lines`, which has been fed the file
    /// up to `offset` (0: a fresh counter).
    template <BlockSink Sink, LineCounter Lines, ByteSource Source = FileReader>
    End read(const Source& file, std::int64_t offset, std::int64_t length, BlockBuffer& buffer,
             Sink& sink, Lines& lines) const {
        return readBlocks<Sink, Lines>(file, offset, length, buffer, sink, &lines);
    }

private:
    struct Uncounted {};

    /// Where the bytes `lines` has not been fed begin in `block`.
    template <class Lines>
    static std::size_t unfed(const Lines& lines, const ReadBlock& block) {
        return static_cast<std::size_t>(lines.offset() - block.start);
    }

    template <class Sink, class Lines, class Source>
    End readBlocks(const Source& file, std::int64_t offset, std::int64_t length,
                   BlockBuffer& buffer, Sink& sink, Lines* lines) const;

    const ContentMatcher& m_matcher;
    bool m_fold;
    std::size_t m_blockSize;
};

template <class Sink, class Lines, class Source>
BlockReader::End BlockReader::readBlocks(const Source& file, std::int64_t offset,
                                         std::int64_t length, BlockBuffer& buffer, Sink& sink,
                                         [[maybe_unused]] Lines* lines) const {
    constexpr bool counting = !std::is_same_v<Lines, Uncounted>;
    const std::size_t L = m_matcher.length();
    const std::size_t overlap = L > 0 ? L - 1 : 0;
    const std::size_t front = (overlap + Alignment - 1) / Alignment * Alignment;
    unsigned char* const block = buffer.block(front, m_blockSize);
    const auto lead = static_cast<std::size_t>(std::min<std::int64_t>(offset, overlap));
    std::int64_t at = offset;
    const std::int64_t end = offset + length;
    std::size_t kept = 0;
    [[maybe_unused]] std::int64_t toldLine = -1;  // counting: the file line the sink was told of
    // The lead goes in front of the block, where kept bytes go.
    if (lead > 0) {
        const std::int64_t n =
            file.readAt(block - lead, lead, offset - static_cast<std::int64_t>(lead));
        // A file that no longer reaches the part has nothing in it to read.
        if (n != static_cast<std::int64_t>(lead)) return n < 0 ? End::ReadFailed : End::Through;
        kept = lead;
    }
    while (at < end) {
        if (at > offset && sink.abandoned()) return End::Abandoned;
        const auto request = static_cast<std::size_t>(
            std::min<std::int64_t>(end - at, static_cast<std::int64_t>(m_blockSize)));
        const std::int64_t n = file.readAt(block, request, at);
        if (n < 0) return End::ReadFailed;
        at += n;
        const bool last = n == 0 || at >= end;
        const std::size_t size = kept + static_cast<std::size_t>(n);
        const std::size_t next = last ? 0 : std::min(overlap, size);
        const ReadBlock read{block - kept, size, at - static_cast<std::int64_t>(size)};
        // Matches that begin from here on come again with the next block.
        const std::size_t settled = size - next;
        if (size >= L) {
            std::size_t from = 0;
            while (from < settled) {
                const std::size_t found = m_matcher.find(read.data + from, size - from, m_fold);
                if (found == ContentMatcher::npos || from + found >= settled) break;
                const std::size_t match = from + found;
                if constexpr (!counting) {
                    if (!sink.matched(read, match)) return End::SinkEnded;
                    from = match + 1;
                } else {
                    // The lines up to the match; the counter may have taken
                    // a character past a lone CR already.
                    std::size_t fed = unfed(*lines, read);
                    if (match > fed) fed = lines->feed(read.data, fed, match, read.start, false);
                    if (lines->full()) return End::LinesFull;
                    if (match == fed) lines->settleBefore(read.data[match]);
                    if (lines->full()) return End::LinesFull;
                    if (lines->fileLines() != toldLine) {
                        toldLine = lines->fileLines();
                        if (!sink.matched(read, match)) return End::SinkEnded;
                    }
                    // On past this line: the sink is told of a line once.
                    lines->feed(read.data, fed, settled, read.start, true);
                    if (lines->full()) return End::LinesFull;
                    if (!lines->stoppedAtLineEnd()) break;
                    // The next line begins past the match; the reading goes
                    // on past it in any case.
                    from = std::max(static_cast<std::size_t>(lines->lineStart() - read.start),
                                    match + 1);
                }
            }
        }
        if constexpr (counting) {
            lines->feed(read.data, unfed(*lines, read), settled, read.start, false);
            if (lines->full()) return End::LinesFull;
        }
        if (last) break;
        kept = next;
        std::memmove(block - kept, read.data + settled, kept);
    }
    return End::Through;
}
