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

/// pathFacts() for many paths in turn: the directory of the last one stays
/// open, so that the entries of one directory, as a result list has them,
/// cost a look-up each instead of three calls.
class PathFactsReader {
public:
    PathFactsReader() = default;
    PathFactsReader(const PathFactsReader&) = delete;
    PathFactsReader& operator=(const PathFactsReader&) = delete;
    ~PathFactsReader();

    bool read(const std::string& path, PathFacts& out);

private:
    std::string m_directory;  // the path of the one open, up to its last '/'
    int m_fd = -1;
};
