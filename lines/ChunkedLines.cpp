#include "ChunkedLines.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t ChunkSize = 1 << 20;
}

void ChunkedLines::append(std::string_view line) {
    const std::size_t length = line.size();
    if (m_chunks.empty() || m_chunkUsed + length > ChunkSize) {
        // A line never straddles two chunks; one longer than a chunk gets its own.
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(std::max(ChunkSize, length)));
        m_chunkUsed = 0;
    }
    std::memcpy(m_chunks.back().get() + m_chunkUsed, line.data(), length);
    m_lines.push_back({static_cast<std::uint32_t>(m_chunks.size() - 1),
                       static_cast<std::uint32_t>(m_chunkUsed),
                       static_cast<std::uint32_t>(length)});
    // The next line starts in a fresh chunk if this one was oversized.
    m_chunkUsed = length > ChunkSize ? ChunkSize : m_chunkUsed + length;
}

void ChunkedLines::clear() {
    m_chunks.clear();
    m_chunkUsed = 0;
    m_lines.clear();
}
