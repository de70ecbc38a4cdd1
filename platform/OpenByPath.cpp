/*
 * Opens a short path with one openat and walks a longer one piece by piece, holding one
 * intermediate descriptor between rounds. Only the last open uses the caller's flags. Each close
 * of an intermediate descriptor comes before errno is set or restored, so the caller sees the
 * open's error.
 */
#include "OpenByPath.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

int openByPath(const std::string& path, int flags) {
    if (path.empty()) return ::openat(AT_FDCWD, ".", flags);
    if (path.size() < PATH_MAX) return ::openat(AT_FDCWD, path.c_str(), flags);
    std::string_view rest = path;
    int at = AT_FDCWD;
    while (rest.size() >= PATH_MAX) {
        // The longest leading piece that ends at a '/' and fits.
        const std::size_t cut = rest.rfind('/', PATH_MAX - 2);
        if (cut == std::string_view::npos) {
            if (at != AT_FDCWD) ::close(at);
            errno = ENAMETOOLONG;
            return -1;
        }
        // With PATH_MAX at 4096, cut is at most 4094: the piece has up to 4095 bytes, leaving room
        // for the NUL.
        const std::string piece(rest.substr(0, cut + 1));
        // The directories on the way need only be searchable, as in one call.
        const int fd = ::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        if (at != AT_FDCWD) ::close(at);
        if (fd < 0) {
            errno = saved;
            return -1;
        }
        at = fd;
        rest.remove_prefix(cut + 1);
    }
    // Nothing is left when the path ended at the last cut; "." then reopens the directory reached
    // with the caller's flags.
    const std::string last = rest.empty() ? std::string(".") : std::string(rest);
    const int fd = ::openat(at, last.c_str(), flags);
    const int saved = errno;
    ::close(at);
    errno = saved;
    return fd;
}
