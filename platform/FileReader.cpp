#include "FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// No blocking on a FIFO that slips past the type check before the open, no
// terminal taken over by opening a device, no descriptor leaked into the
// programs the user starts from the result list.
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The open failed because the name is a FIFO, socket or device.
constexpr int NotRegular = -1;

FileReader::FaultHook& faultHook() {
    static FileReader::FaultHook hook;
    return hook;
}

}  // namespace

FileReader::~FileReader() { close(); }

bool FileReader::open(int directoryFd, const std::string& name, AccessTime* accessTime) {
    close();
    m_openError = EBADF;
    if (directoryFd < 0 && directoryFd != AT_FDCWD) return false;
    int fd = -1;
#ifdef O_NOATIME
    // A search leaves no trace; the flag is refused (EPERM) on files of other
    // owners, which are then opened without it.
    if (!accessTime || accessTime->tryToKeep) {
        fd = ::openat(directoryFd, name.c_str(), OpenFlags | O_NOATIME);
        if (fd < 0 && errno == EPERM) {
            if (accessTime) accessTime->refused = true;
            fd = ::openat(directoryFd, name.c_str(), OpenFlags);
        }
    } else {
        fd = ::openat(directoryFd, name.c_str(), OpenFlags);
    }
#else
    (void)accessTime;
    fd = ::openat(directoryFd, name.c_str(), OpenFlags);
#endif
    if (fd < 0) {
        m_openError = errno;
        return false;
    }
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        m_openError = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : NotRegular;
        ::close(fd);
        return false;
    }
    m_openError = 0;
    m_fd = fd;
    m_size = static_cast<std::int64_t>(st.st_size);
    m_name = name;
    return true;
}

bool FileReader::openPath(const std::string& path) {
    AccessTime systemKeepsIt{false};
    return open(AT_FDCWD, path, &systemKeepsIt);
}

std::string FileReader::openFailure() const {
    if (m_openError == 0) return {};
    if (m_openError == NotRegular) return "Not a regular file";
    return std::strerror(m_openError);
}

std::int64_t FileReader::read(void* buffer, std::size_t count) {
    if (m_fd < 0) return -1;
    if (faultHook()) faultHook()(m_name);
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0) return static_cast<std::int64_t>(n);
        if (errno != EINTR) return -1;
    }
}

void FileReader::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    m_name = {};
}

void FileReader::setFaultHook(FaultHook hook) { faultHook() = std::move(hook); }
