#pragma once

#include <cstdint>

#include "WalkNode.h"

/// A place in the threaded walk's order (see ThreadedWalk.h): a directory,
/// or a piece of its files, which come after it and before its
/// subdirectories. A directory keeps no key of its own (a key per directory,
/// copied from its parent's, made a deep tree's memory grow with the square
/// of its depth): its place is its chain of parents, each with its index
/// among its parent's subdirectories.
struct WalkPlace {
    const WalkNode* node = nullptr;  // none: before every directory
    bool files = false;              // a piece of the node's files, not the node
    std::uint32_t piece = 0;
};

inline WalkPlace placeOf(const WalkNode& node) { return {&node, false, 0}; }
inline WalkPlace placeOfPiece(const WalkNode& node, std::uint32_t piece) {
    return {&node, true, piece};
}

/// <0, 0 or >0 as `a` comes before, at or after `b` in the walk. Goes up from
/// both only as far as the directory they share, which for the tasks that
/// wait side by side is near: comparing them stays cheap where many threads
/// wait on one queue.
inline int compare(const WalkPlace& a, const WalkPlace& b) {
    const WalkNode* x = a.node;
    const WalkNode* y = b.node;
    if (x == y) {
        if (a.files != b.files) return a.files ? 1 : -1;
        return a.piece == b.piece ? 0 : a.piece < b.piece ? -1 : 1;
    }
    if (!x) return -1;
    if (!y) return 1;
    // What lies below a directory comes after it and after its files.
    while (x->depth > y->depth) x = x->parent;
    if (x == y) return 1;
    while (y->depth > x->depth) y = y->parent;
    if (x == y) return -1;
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return x->index < y->index ? -1 : 1;
}
