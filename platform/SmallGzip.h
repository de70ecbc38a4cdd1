#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FileReader;
struct libdeflate_decompressor;

/// A small gzip file decompressed whole in memory with libdeflate, which
/// does in one call what a stream's inflate does a piece at a time, at about
/// twice its speed. Only a file of one gzip member, at most MostCompressed
/// bytes and MostData decompressed, whose check sums hold: anything else is
/// left to the stream (ArchiveStream), which tells a damaged file from one
/// that is no gzip, so that what is found is the same either way.
class SmallGzip {
public:
    static constexpr std::int64_t MostCompressed = 256 << 10;
    static constexpr std::uint32_t MostData = 1 << 20;
    /// What is kept for the next file; more is let go of after each.
    static constexpr std::size_t KeptBytes = 1 << 20;

    /// True with the decompressed bytes of `file` in data(); false when it
    /// is not such a file or could not be read.
    bool inflate(const FileReader& file);
    /// Done with data(): buffers beyond KeptBytes go.
    void release();
    const unsigned char* data() const { return m_data.data(); }
    std::size_t size() const { return m_size; }

private:
    struct Free {
        void operator()(libdeflate_decompressor* decompressor) const;
    };
    std::unique_ptr<libdeflate_decompressor, Free> m_decompressor;
    std::vector<unsigned char> m_compressed;
    std::vector<unsigned char> m_data;
    std::size_t m_size = 0;
};
