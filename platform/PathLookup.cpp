/*
 * Tests for a directory by opening the path with O_DIRECTORY, which fails for other kinds of file.
 */
#include "PathLookup.h"

#include <fcntl.h>
#include <unistd.h>

#include "OpenByPath.h"

bool isDirectoryPath(const std::string& path) {
    if (path.empty()) return false;  // names nothing; the current directory is "."
    const int fd = openByPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
