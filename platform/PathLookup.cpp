#include "PathLookup.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory reached so far, closed on every way out.
class HeldDirectory {
public:
    HeldDirectory() = default;
    ~HeldDirectory() { reset(-1); }
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    int fd() const { return m_fd < 0 ? AT_FDCWD : m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace

bool isDirectoryPath(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (path.size() < PATH_MAX) return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);

    HeldDirectory at;
    std::size_t begin = 0;
    while (path.size() - begin >= PATH_MAX) {
        // The longest stretch the system takes, ending after a '/'.
        const std::size_t slash = path.rfind('/', begin + PATH_MAX - 2);
        if (slash == std::string::npos || slash < begin) return false;  // one name that long
        const std::string stretch = path.substr(begin, slash + 1 - begin);
        const int fd = ::openat(at.fd(), stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        at.reset(fd);
        begin = slash + 1;
    }
    if (begin == path.size()) return true;  // ends in '/': the directory just opened
    return ::fstatat(at.fd(), path.c_str() + begin, &st, 0) == 0 && S_ISDIR(st.st_mode);
}
