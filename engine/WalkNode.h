#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveMembers.h"
#include "DirEntry.h"
#include "OpenDirectory.h"

/// What the examination of one file found, as the caller reads it.
/// Unreadable: its stamp or contents could not be had (notSearched()).
enum class Finding : std::uint8_t { Waiting, NotFound, Found, Failed, Unreadable };
/// Stored with a finding when a-z were folded for it.
constexpr std::uint16_t FoldBit = 0x10;

/// A finding as a file's atomic holds it: the Finding, FoldBit, and for an
/// unreadable file the system's reason (its errno) in the upper byte.
inline std::uint16_t storedValue(Finding finding, bool fold, int error = 0) {
    const auto reason = static_cast<std::uint16_t>(error > 0 && error < 256 ? error : 0);
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(finding) | (fold ? FoldBit : 0) |
                                      reason << 8);
}

/// The finding of a stored value, the fold bit and the reason dropped.
inline Finding storedFinding(std::uint16_t stored) {
    return static_cast<Finding>(stored & 0xFF & ~FoldBit);
}

inline int storedError(std::uint16_t stored) { return stored >> 8; }

/// One directory of the threaded walk, from its listing until the caller is
/// done with it and everything below it.
struct WalkNode {
    WalkNode* parent = nullptr;
    std::uint32_t index = 0;  // among the parent's subdirectories
    std::uint32_t depth = 0;  // the first directory's is 0
    // The first directory's text (ends in '/', or is empty). The others are
    // named by their entries: a path per directory would make a deep tree's
    // memory grow with the square of its depth.
    std::string path;
    DirEntry entry;  // as the parent listed it; none for the first directory

    // Made by the listing before `listed` is set, and read-only after it.
    std::atomic<bool> listed{false};
    std::vector<DirEntry> files;
    std::vector<std::unique_ptr<WalkNode>> children;
    bool listingFailed = false;    // no memory could be had for the listing
    int unreadable = 0;            // why it could not be opened or read whole (errno), or 0
    bool otherDevice = false;      // on another file system than the first, and not entered
    DirectoryChange listedChange;  // its change time before the listing
    // Per file, a storedValue(); 0 while waiting.
    std::unique_ptr<std::atomic<std::uint16_t>[]> findings;
    // Searching in archives, per file: what its archive held, none for a
    // file that is no archive. Written by the worker that examines the file
    // before it stores the finding, and read by the caller only once it has
    // seen the finding: the atomic publishes it.
    std::unique_ptr<std::unique_ptr<ArchiveFindings>[]> archives;

    // Guarded by the walk's mutex.
    OpenDirectory directory;  // not valid: could not be opened, or shed
    bool opened = false;
    std::uint64_t device = 0, inode = 0;  // what a reopened handle must be
    std::uint32_t piecesLeft = 0;         // examinations not finished
    std::uint32_t piecesMade = 0;         // pieces of the files in all
    std::uint32_t nextPiece = 0;          // the next piece to be taken
    std::uint32_t nextChild = 0;          // the next subdirectory to be listed
    std::uint32_t childrenUnopened = 0;   // subdirectories whose listing has not opened them
    int users = 0;                        // tasks using the handle now
    bool filesReported = false;
};
