#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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
/// the one before kept in front of it (L: the text's length). The text is
/// looked for where it begins before `settled`; the bytes from there on come
/// again at the front of the next block, which looks at them again.
struct ReadBlock {
    const unsigned char* data;
    std::size_t size;
    std::int64_t start;
    std::size_t settled;
};

/// What a MatchSink's found() returns to end the reading.
inline constexpr std::size_t EndOfReading = static_cast<std::size_t>(-1);

/// What a reading does with what the matcher finds. The search only needs
/// to know that the text is there; the tooltip, the first line that holds
/// it; the matching-lines window, every such line. Counting lines is a
/// sink's work, done only by the sinks that want it. A sink is bound at
/// compile time, so that the search's costs nothing per block.
///  - found(block, at): the text begins at `at` of `block`; returns where in
///    the block to look on from (past `at`), or EndOfReading.
///  - passed(block): the block was looked through, its bytes before
///    `settled` come no more; false ends the reading.
///  - abandoned(): asked before every block but the first; true ends the
///    reading, a file being endless or slow to read (Stop, Close, the
///    program's end).
template <class Sink>
concept MatchSink = requires(Sink sink, const ReadBlock& block, std::size_t at) {
    { sink.found(block, at) } -> std::same_as<std::size_t>;
    { sink.passed(block) } -> std::same_as<bool>;
    { sink.abandoned() } -> std::same_as<bool>;
};

/// Reads a part of a file block by block, up to the size the file had when
/// opened (a file that grows meanwhile is read that far, one that shrinks up
/// to its new end), and hands each block to the matcher and what it finds
/// to a sink. Each block is compared together with the last L - 1 bytes
/// before it, so that a text across a block boundary is found; the first
/// read of a part that does not start the file fetches those bytes too.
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
    };

    /// `fold`: a-z of the file's bytes are folded, as the matcher compares them.
    BlockReader(const ContentMatcher& matcher, bool fold, std::size_t blockSize);

    /// Reads `length` bytes of `file` from `offset` on into `buffer`.
    template <MatchSink Sink>
    End read(const FileReader& file, std::int64_t offset, std::int64_t length, BlockBuffer& buffer,
             Sink& sink) const;

private:
    const ContentMatcher& m_matcher;
    bool m_fold;
    std::size_t m_blockSize;
};

template <MatchSink Sink>
BlockReader::End BlockReader::read(const FileReader& file, std::int64_t offset, std::int64_t length,
                                   BlockBuffer& buffer, Sink& sink) const {
    const std::size_t L = m_matcher.length();
    const std::size_t overlap = L > 0 ? L - 1 : 0;
    const std::size_t front = (overlap + Alignment - 1) / Alignment * Alignment;
    unsigned char* const block = buffer.block(front, m_blockSize);
    const auto lead = static_cast<std::size_t>(std::min<std::int64_t>(offset, overlap));
    std::int64_t at = offset;
    const std::int64_t end = offset + length;
    std::size_t kept = 0;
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
        const ReadBlock read{block - kept, size, at - static_cast<std::int64_t>(size), size - next};
        if (size >= L) {
            std::size_t from = 0;
            while (from < read.settled) {
                const std::size_t found = m_matcher.find(read.data + from, size - from, m_fold);
                if (found == ContentMatcher::npos || from + found >= read.settled) break;
                from = sink.found(read, from + found);
                if (from == EndOfReading) return End::SinkEnded;
            }
        }
        if (!sink.passed(read)) return End::SinkEnded;
        if (last) break;
        kept = next;
        std::memmove(block - kept, read.data + read.settled, kept);
    }
    return End::Through;
}
