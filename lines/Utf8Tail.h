#pragma once

#include <cstddef>

/// How many bytes at the end of data[0, size) begin a UTF-8 sequence that
/// they do not complete: what a reading in parts keeps for the next part.
inline std::size_t incompleteUtf8Tail(const char* data, std::size_t size) {
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}
