#pragma once

#include <cstdint>
#include <string>

/// What the listing says an entry is. Only the listing's word: the entry may
/// have changed by the time it is opened, which the opening checks again.
enum class EntryType : std::uint8_t {
    Unknown,    // the listing could not tell (gone before it was examined)
    Regular,    // a regular file
    Directory,  // a directory
    Link,       // a symbolic link
    Special,    // a FIFO, socket or device
};

/// Device and inode of an entry, where the listing had to examine the entry
/// to learn its type (file systems that report no types): what an opened
/// subdirectory must still be.
struct EntryIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool Known = false;
};

/// One entry delivered by a DirectorySearch. The stamp and the size cost a
/// stat, so they are fetched separately (DirectorySearch::details) and only
/// where a value is needed.
struct DirEntry {
    std::uint8_t Attr = 0;  // fa::Directory for a directory, else 0
    std::string Name;       // the name's exact bytes, without a directory part
    EntryType Type = EntryType::Unknown;
    EntryIdentity Identity;
};

/// Last-write stamp and size of an entry. A link to a file reports its
/// target; a dangling link its own stamp and size 0.
struct FileDetails {
    std::uint32_t Time = 0;  // packed file date/time
    std::int64_t Size = 0;
    bool Regular = false;  // a regular file: not a FIFO, socket, device or dangling link
};
