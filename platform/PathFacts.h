#pragma once

#include <cstdint>
#include <string>

/// A file's last-write time and size, as the result list shows them.
struct PathFacts {
    std::int64_t Modified = 0;  // seconds since the epoch
    std::int64_t Size = 0;
};

/// The facts of the file `path` names (absolute or relative to the current
/// directory, of any length), as the walk takes them: a link to a file
/// stands for its target, a dangling link for itself with size 0. Nothing is
/// opened for reading, so a FIFO or a device is only looked at. False when
/// the entry is gone or cannot be reached.
bool pathFacts(const std::string& path, PathFacts& out);
