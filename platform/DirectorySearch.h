#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DirEntry.h"
#include "NamePattern.h"

/// Find-first / find-next / close over one directory.
///
/// findFirst reads the whole directory at once and delivers its entries that
/// match the name pattern and the attribute mask, sorted by the bytes of their
/// names. Patterns: see NamePattern. Masks (see
/// FileAttributes.h): fa::AnyEntry delivers every entry, fa::PlainFiles every
/// entry that is not a directory, fa::Directories directories only. "." and
/// ".." are delivered only to a look-up that names them exactly. A link to a
/// directory counts as a directory for fa::AnyEntry, and for the walk's masks
/// as neither a file nor a directory; any other link is a file.
///
/// The directory's handle stays open until releaseHandle() or close(), so that
/// details() and openRelative() work relative to it; search() goes over the
/// entries already read without touching the disk again.
class DirectorySearch {
public:
    DirectorySearch() = default;
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    /// Reads the directory part of `path` (everything up to and including its
    /// last '/', the current directory when there is none) and delivers the
    /// first entry whose name matches the rest. Returns 0 when an entry was
    /// delivered, otherwise an errno value (ENOENT when nothing matched).
    int findFirst(const std::string& path, std::uint8_t attrMask, DirEntry& entry);

    /// Starts over on the entries already read, with another pattern and mask.
    int search(const std::string& pattern, std::uint8_t attrMask, DirEntry& entry);

    /// Delivers the next entry; 0, or ENOENT when there is none left.
    int findNext(DirEntry& entry);

    /// Stamp and size of a delivered entry; false when it is gone by now.
    /// Needs the handle.
    bool details(const DirEntry& entry, FileDetails& out) const;

    /// The open directory descriptor, or -1 once the handle is released.
    int directoryFd() const { return m_fd; }

    /// Closes the directory handle; the entries already read stay available.
    void releaseHandle();

    /// Ends the search: handle closed, entries dropped.
    void close();

private:
    struct Item {
        std::uint32_t offset;  // into m_names
        std::uint32_t length;
        unsigned char type;  // d_type, DT_UNKNOWN resolved at reading time
    };

    bool read(const std::string& directory);
    bool deliverable(const Item& item, std::uint8_t attrMask, std::uint8_t& attr) const;
    int advance(DirEntry& entry);
    std::string_view nameOf(const Item& item) const {
        return {m_names.data() + item.offset, item.length};
    }

    int m_fd = -1;
    std::vector<char> m_names;  // NUL-terminated names, back to back
    std::vector<Item> m_items;  // sorted by name
    NamePattern m_pattern{std::string()};
    std::uint8_t m_mask = 0;
    std::size_t m_next = 0;
};
