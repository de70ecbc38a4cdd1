/*
 * Opens the path with O_PATH, which needs no right to read it, and takes the answer from success
 * or errno; a descriptor gained is closed at once.
 */
#include "PathLookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "OpenByPath.h"

bool isDirectoryPath(const std::string& path) { return directoryPathError(path) == 0; }

int directoryPathError(const std::string& path) {
    if (path.empty()) return ENOENT;  // names nothing; the current directory is "."
    const int fd = openByPath(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int nothingNamed(const std::string& path) {
    const int fd = openByPath(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    // EACCES, say, does not prove the name free.
    return errno == ENOENT || errno == ENOTDIR ? errno : 0;
}
