#include "FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// No blocking on a FIFO that slips past the type check before the open, no
// terminal taken over by opening a device, no descriptor leaked into the
// programs the user starts from the result list.
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

FileReader::FaultHook& faultHook() {
    static FileReader::FaultHook hook;
    return hook;
}

}  // namespace

FileReader::~FileReader() { close(); }

bool FileReader::open(int directoryFd, const std::string& name, AccessTime* accessTime) {
    close();
    if (directoryFd < 0) return false;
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
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::int64_t>(st.st_size);
    m_name = name;
    return true;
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
