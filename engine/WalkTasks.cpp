#include "WalkTasks.h"

#include <algorithm>

#include "WalkNode.h"

WalkTasks::WalkTasks(unsigned threads, std::size_t listingBudget, std::size_t pieceBudget,
                     std::uint32_t piece)
    : m_threads(threads),
      m_listingBudget(listingBudget),
      m_pieceBudget(pieceBudget),
      m_piece(piece) {}

WalkPlace WalkTasks::nextListing(const WalkNode* node) {
    return placeOf(*node->children[node->nextChild]);
}

WalkPlace WalkTasks::nextPiece(const WalkNode* node) {
    return placeOfPiece(*node, node->nextPiece);
}

// Heap orders: the directory whose next task comes first on top.
bool WalkTasks::listingLater(const WalkNode* a, const WalkNode* b) {
    return compare(nextListing(a), nextListing(b)) > 0;
}

bool WalkTasks::pieceLater(const WalkNode* a, const WalkNode* b) {
    return compare(nextPiece(a), nextPiece(b)) > 0;
}

// A directory the walk reaches before one already listed ahead is listed
// beyond the look-ahead (up to twice it): else a look-ahead spent on
// subdirectories further on would make the walk down wait for each
// directory in turn.
bool WalkTasks::listingEarlierThanAhead(const WalkPlace& place) const {
    return m_listingsAhead < 2 * m_listingBudget && compare(place, m_furthestListed) < 0;
}

void WalkTasks::start(WalkNode& root) { m_root = &root; }

bool WalkTasks::take(Task& task) {
    if (m_root) {
        task = {m_root, 0, 0};
        m_root = nullptr;
        ++m_listingsAhead;
        return true;
    }
    const WalkPlace& needs = m_needed;
    const bool canList =
        !m_listings.empty() && (m_listingsAhead < m_listingBudget ||
                                compare(nextListing(m_listings.front()), needs) <= 0 ||
                                listingEarlierThanAhead(nextListing(m_listings.front())));
    const bool canScan = !m_pieces.empty() && (m_piecesAhead < m_pieceBudget ||
                                               compare(nextPiece(m_pieces.front()), needs) <= 0);
    if (!canList && !canScan) return false;
    const bool list = canList && (!canScan || compare(nextListing(m_listings.front()),
                                                      nextPiece(m_pieces.front())) < 0);
    if (list) {
        std::pop_heap(m_listings.begin(), m_listings.end(), listingLater);
        WalkNode* parent = m_listings.back();
        WalkNode* child = parent->children[parent->nextChild++].get();
        if (parent->nextChild < parent->children.size())
            std::push_heap(m_listings.begin(), m_listings.end(), listingLater);
        else
            m_listings.pop_back();
        ++m_listingsAhead;
        if (compare(placeOf(*child), m_furthestListed) > 0) m_furthestListed = placeOf(*child);
        task = {child, 0, 0};
    } else {
        std::pop_heap(m_pieces.begin(), m_pieces.end(), pieceLater);
        WalkNode* node = m_pieces.back();
        const std::uint32_t first = node->nextPiece++ * m_piece;
        if (node->nextPiece < node->piecesMade)
            std::push_heap(m_pieces.begin(), m_pieces.end(), pieceLater);
        else
            m_pieces.pop_back();
        ++m_piecesAhead;
        task = {node, first,
                std::min<std::uint32_t>(m_piece,
                                        static_cast<std::uint32_t>(node->files.size()) - first)};
    }
    return true;
}

// Room is made first, so that a failure to get it leaves the tasks as they
// were.
void WalkTasks::add(WalkNode& node) {
    if (!node.children.empty()) m_listings.reserve(m_listings.size() + 1);
    if (node.piecesMade > 0) m_pieces.reserve(m_pieces.size() + 1);
    if (!node.children.empty()) {
        m_listings.push_back(&node);
        std::push_heap(m_listings.begin(), m_listings.end(), listingLater);
    }
    if (node.piecesMade > 0) {
        m_pieces.push_back(&node);
        std::push_heap(m_pieces.begin(), m_pieces.end(), pieceLater);
    }
}

bool WalkTasks::listingTaken() {
    // Compares the count before the decrement, so workers are woken in a batch, not for each
    // listing: with a budget of 64 and 8 threads, on the step from 56 to 55.
    return m_listingsAhead-- ==
           m_listingBudget - std::min<std::size_t>(m_listingBudget / 2, m_threads);
}

bool WalkTasks::pieceTaken() {
    // The caller gets here without the mutex, hence the atomic decrement.
    return m_piecesAhead.fetch_sub(1) ==
           m_pieceBudget - std::min<std::size_t>(m_pieceBudget / 2, m_threads);
}

void WalkTasks::clear() {
    m_root = nullptr;
    m_listings.clear();
    m_pieces.clear();
    m_listingsAhead = 0;
    m_piecesAhead = 0;
    m_furthestListed = {};
    m_needed = {};
}

// Once the caller is past a directory, every listing up to it has been taken
// and nothing up to it is needed: a place before every directory serves
// the same.
void WalkTasks::forget(const WalkNode& node) {
    if (m_furthestListed.node == &node) m_furthestListed = {};
    if (m_needed.node == &node) m_needed = {};
}
