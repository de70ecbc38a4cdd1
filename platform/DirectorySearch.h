#pragma once

#include <cstdint>
#include <functional>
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
/// details() works relative to it; search() goes over the entries already read
/// without touching the disk again.
///
/// Each entry carries its type as the listing gives it. Where the file system
/// gives none, the entry is examined (without following a link) while it is
/// read, and a directory found so keeps its device and inode.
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

    /// The same for the directory open as `directoryFd`, which must not have
    /// been read yet; the search borrows it (it is not closed here).
    /// `foldLetters`: the pattern's a-z match either case (NamePattern).
    int findFirstIn(int directoryFd, const std::string& pattern, std::uint8_t attrMask,
                    DirEntry& entry, bool foldLetters = false);

    /// Starts over on the entries already read, with another pattern and mask.
    int search(const std::string& pattern, std::uint8_t attrMask, DirEntry& entry,
               bool foldLetters = false);

    /// Delivers the next entry; 0, or ENOENT when there is none left.
    int findNext(DirEntry& entry);

    /// Stamp and size of a delivered entry; false when it is gone by now.
    /// Needs the handle.
    bool details(const DirEntry& entry, FileDetails& out) const;

    /// The errno of a read of the directory that failed (EIO, ...), after
    /// which the entries read before it are all that is delivered; 0 when it
    /// was read whole.
    int listingError() const { return m_listingError; }

    /// The open directory descriptor, or -1 once the handle is released.
    int directoryFd() const { return m_fd; }

    /// Closes the directory handle; the entries already read stay available.
    void releaseHandle();

    /// Ends the search: handle closed, entries dropped.
    void close();

    /// Test seam: every listing made while this is set reads as on a file
    /// system that reports no entry types.
    static void reportNoEntryTypes(bool on);

    /// Test seam: when set, called with the directory's descriptor once it
    /// has been read whole, before any of its entries is opened; a test
    /// changes the tree there, between a listing and what follows it,
    /// whichever thread lists. Empty: no effect.
    using ListedHook = std::function<void(int directoryFd)>;
    static void setListedHook(ListedHook hook);

private:
    static constexpr std::uint32_t NoIdentity = 0xFFFFFFFF;
    struct Item {
        std::uint32_t offset;  // into m_names
        std::uint16_t length;  // a name is at most 255 bytes
        EntryType type;
        std::uint32_t identity;  // into m_identities, or NoIdentity
    };

    bool read(const std::string& directory);
    void readEntries();
    bool deliverable(const Item& item, std::uint8_t attrMask, std::uint8_t& attr) const;
    int advance(DirEntry& entry);
    std::string_view nameOf(const Item& item) const {
        return {m_names.data() + item.offset, item.length};
    }

    int m_fd = -1;
    bool m_ownsFd = false;
    std::vector<char> m_names;  // NUL-terminated names, back to back
    std::vector<Item> m_items;  // sorted by name
    std::vector<EntryIdentity> m_identities;
    NamePattern m_pattern{std::string()};
    std::uint8_t m_mask = 0;
    std::size_t m_next = 0;
    int m_listingError = 0;
};
