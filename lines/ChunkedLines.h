#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

/// Lines of bytes kept back to back in chunks that never move: a list may
/// hold millions of lines, and one allocation each, or copying one growing
/// buffer, would show.
class ChunkedLines {
public:
    void append(std::string_view line);
    void clear();

    /// Line `i`'s bytes; `i` must be below size().
    std::string_view at(std::size_t i) const {
        const Line& l = m_lines[i];
        return {m_chunks[l.chunk].get() + l.offset, l.length};
    }
    std::size_t size() const { return m_lines.size(); }

private:
    struct Line {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::size_t m_chunkUsed = 0;  // bytes used in the last chunk
    std::vector<Line> m_lines;
};
