#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DirEntry.h"
#include "DirectoryHandle.h"
#include "OpenDirectory.h"

/// The directories of a walk from its first one down to the one being
/// visited, each opened relative to the one above it, so that no path length
/// limits the walk; the path strings of results are built by the caller.
///
/// A subdirectory is opened without following a link and must be a
/// directory (and, where the listing examined it, the very one listed): an
/// entry swapped for a link or another entry meanwhile is refused.
///
/// Descriptors stay bounded whatever the depth: the first directory and the
/// deepest few keep their handles (at most MaxOpen in all, fewer under a low
/// descriptor limit). A directory whose handle was closed is opened again
/// when the walk comes back to it, through ".." of the one below it or, when
/// that is not it any more, by name from the first directory down, and is
/// used only if it is still the same directory (device and inode).
class DirectoryChain {
public:
    static constexpr std::size_t MaxOpen = 16;

    DirectoryChain();
    ~DirectoryChain();
    DirectoryChain(const DirectoryChain&) = delete;
    DirectoryChain& operator=(const DirectoryChain&) = delete;

    /// Starts over at the directory `path` names (of any length; empty: the
    /// current directory), following links as any path does. False when it
    /// cannot be opened; the chain is then empty.
    bool openRoot(const std::string& path);

    /// Opens the subdirectory `entry`, listed in the deepest directory, and
    /// makes it the deepest. False, with the chain unchanged, when it cannot
    /// be opened or is not the directory listed: it is passed over as an
    /// unreadable one is.
    bool enter(const DirEntry& entry);

    /// Closes the deepest directory; the one above it is the deepest again.
    void leave();

    /// The deepest directory. Its fd is -1 when it could not be reached
    /// again as it was (moved or replaced while the walk was below it).
    DirectoryHandle deepest() const;

    /// Closes everything.
    void clear();

private:
    struct Level {
        std::string name;  // as listed in the directory above; empty for the first
        OpenDirectory directory;
        // What it is: a handle given up is opened again only as the same.
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    bool openLevel(const OpenDirectory& at, const std::string& name, const EntryIdentity& identity,
                   Level& level);
    bool shedOne();
    /// Gives level `index` its handle again; `below`, the level that was
    /// under it, is closed by then.
    bool reopen(std::size_t index, Level& below);
    void closeLevel(Level& level);

    std::vector<Level> m_levels;
    std::size_t m_open = 0;
    // Levels 1 .. m_lowOpen - 1 have their handles closed; from m_lowOpen to
    // the deepest they are open (the first directory's always is).
    std::size_t m_lowOpen = 1;
    std::size_t m_maxOpen = MaxOpen;
    ProcessHandles m_handles;  // see DirectoryHandle::handlesFd
};
