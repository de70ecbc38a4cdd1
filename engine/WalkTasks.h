#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "WalkOrder.h"

struct WalkNode;

/// The threaded walk's tasks not yet started, in the walk's order: the
/// listings of subdirectories, and the pieces of a directory's files to be
/// examined, each kept per directory in a heap by the task it offers next
/// (see WalkPlace). What the caller needs
/// is always handed out; anything further ahead only within the look-ahead.
/// Every call but pieceTaken() with the walk's mutex held.
class WalkTasks {
public:
    struct Task {
        WalkNode* node = nullptr;
        std::uint32_t first = 0, count = 0;  // files; count 0: the node's listing
    };

    WalkTasks(unsigned threads, std::size_t listingBudget, std::size_t pieceBudget,
              std::uint32_t piece);

    /// Files per piece.
    std::uint32_t piece() const { return m_piece; }

    /// The first directory's listing is the first task.
    void start(WalkNode& root);
    /// The next task to be started, the earlier in the walk first; false
    /// when there is none that may be started now.
    bool take(Task& task);
    /// `node` has been listed: its subdirectories' listings and its pieces
    /// (node.piecesMade) join the tasks. Throws std::bad_alloc, having added
    /// nothing, when there is no room for them.
    void add(WalkNode& node);
    /// What the caller waits for or takes next: always handed out.
    void need(const WalkPlace& place) { m_needed = place; }
    /// `node` goes: no place kept here may name it any more.
    void forget(const WalkNode& node);
    /// The caller took a listing, or (without the mutex) a piece, made ahead
    /// of it. True when workers held back by the look-ahead are to be woken:
    /// once there is room for a few tasks, not for every one.
    bool listingTaken();
    bool pieceTaken();
    void clear();

private:
    static WalkPlace nextListing(const WalkNode* node);
    static WalkPlace nextPiece(const WalkNode* node);
    static bool listingLater(const WalkNode* a, const WalkNode* b);
    static bool pieceLater(const WalkNode* a, const WalkNode* b);
    bool listingEarlierThanAhead(const WalkPlace& place) const;

    const unsigned m_threads;
    const std::size_t m_listingBudget;
    const std::size_t m_pieceBudget;
    const std::uint32_t m_piece;

    WalkNode* m_root = nullptr;  // waiting to be listed
    std::vector<WalkNode*> m_listings;
    std::vector<WalkNode*> m_pieces;
    // Started and not yet taken by the caller.
    std::size_t m_listingsAhead = 0;
    WalkPlace m_furthestListed;  // the latest in the walk's order of the listings started
    // Changed with the mutex held, or (down) by the caller without it.
    std::atomic<std::size_t> m_piecesAhead{0};
    WalkPlace m_needed;
};
