#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

/// The threaded walk's order as a sequence of numbers that compare
/// lexicographically (see ThreadedWalk.h): a directory's key, then its
/// files' pieces (key, 0, piece), then each subdirectory i (key, 1 + i) with
/// everything below it. The first directory's key is empty.
using WalkKey = std::vector<std::uint32_t>;

/// A place in the walk's order without a key of its own: `base` followed by
/// one or two numbers. Comparing places touches no memory but the two bases,
/// which matters where many threads wait on one queue.
struct WalkPlace {
    const WalkKey* base;
    std::uint32_t next[2];
    std::size_t extra;  // how many of `next` follow `base`

    std::size_t size() const { return base->size() + extra; }
    std::uint32_t operator[](std::size_t i) const {
        return i < base->size() ? (*base)[i] : next[i - base->size()];
    }
};

inline WalkPlace placeOf(const WalkKey& key) { return {&key, {0, 0}, 0}; }

/// <0, 0 or >0 as `a` comes before, at or after `b` in the walk.
inline int compare(const WalkPlace& a, const WalkPlace& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

/// The key of what `tag` names below `parent`: 0 its files, 1 + i its
/// subdirectory i.
inline WalkKey childKey(const WalkKey& parent, std::uint32_t tag) {
    WalkKey key;
    key.reserve(parent.size() + 2);
    key = parent;
    key.push_back(tag);
    return key;
}
