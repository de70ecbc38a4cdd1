#pragma once

#include <cstdint>
#include <string>

/// One entry delivered by a DirectorySearch. The stamp and the size cost a
/// stat, so they are fetched separately (DirectorySearch::details) and only
/// where a value is needed.
struct DirEntry {
    std::uint8_t Attr = 0;  // fa::Directory for a directory, else 0
    std::string Name;       // the name's exact bytes, without a directory part
    /// The listing itself says this is a regular file (not a link, FIFO,
    /// socket or device): it may be opened without asking its type first.
    bool Regular = false;
};

/// Last-write stamp and size of an entry. A link to a file reports its
/// target; a dangling link its own stamp and size 0.
struct FileDetails {
    std::uint32_t Time = 0;  // packed file date/time
    std::int64_t Size = 0;
    bool Regular = false;  // a regular file: not a FIFO, socket, device or dangling link
};
