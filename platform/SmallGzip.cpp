#include "SmallGzip.h"

#include <algorithm>
#include <new>

#include "ArchiveLibraries.h"
#include "FileReader.h"

void SmallGzip::Free::operator()(libdeflate_decompressor* decompressor) const {
    deflateCalls()->libdeflate_free_decompressor(decompressor);
}

bool SmallGzip::inflate(const FileReader& file) {
    if (!deflateCalls()) return false;  // the stream reads it
    const std::int64_t size = file.size();
    // The smallest member: a 10-byte header, an empty block, the 8-byte trailer.
    if (size < 20 || size > MostCompressed) return false;
    m_compressed.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < m_compressed.size()) {
        const std::int64_t n = file.readAt(m_compressed.data() + got, m_compressed.size() - got,
                                           static_cast<std::int64_t>(got));
        if (n <= 0) return false;  // a file that changed: the stream reads what is there
        got += static_cast<std::size_t>(n);
    }
    const unsigned char* tail = m_compressed.data() + m_compressed.size() - 4;
    // The trailer's size of the data (modulo 4 GiB: the decompression tells).
    const std::uint32_t told = std::uint32_t(tail[0]) | std::uint32_t(tail[1]) << 8 |
                               std::uint32_t(tail[2]) << 16 | std::uint32_t(tail[3]) << 24;
    if (told > MostData) return false;
    if (!m_decompressor) {
        m_decompressor.reset(deflateCalls()->libdeflate_alloc_decompressor());
        if (!m_decompressor) throw std::bad_alloc();
    }
    m_data.resize(std::max<std::size_t>(told, 1));
    std::size_t in = 0;
    std::size_t out = 0;
    // Success only for the whole file as one member, of the size it tells.
    if (deflateCalls()->libdeflate_gzip_decompress_ex(m_decompressor.get(), m_compressed.data(),
                                                      m_compressed.size(), m_data.data(), told, &in,
                                                      &out) != LIBDEFLATE_SUCCESS ||
        in != m_compressed.size() || out != told)
        return false;
    m_size = out;
    return true;
}

void SmallGzip::release() {
    for (std::vector<unsigned char>* buffer : {&m_compressed, &m_data})
        if (buffer->capacity() > KeptBytes) std::vector<unsigned char>().swap(*buffer);
}
