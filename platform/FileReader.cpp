#include "FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "AccessTime.h"
#include "KernelFileSystem.h"
#include "OpenByPath.h"
#include "ResourceShortage.h"

namespace {

// No blocking on a FIFO, no terminal taken over by opening a device (were
// either ever opened), no descriptor leaked into the programs the user
// starts from the result list.
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// openPath() found a FIFO, socket or device.
constexpr int NotRegular = -1;

#ifdef FERRIT_TEST_SEAMS
FileReader::FaultHook& faultHook() {
    static FileReader::FaultHook hook;
    return hook;
}
#endif

// openat, once more without O_NOATIME where the system refuses it for this
// file's owner after all; `flags` then tells what the open had.
int openKeeping(int at, const char* name, int& flags) {
    const int noAtime = accesstime::openFlag(true);
    int fd = ::openat(at, name, flags);
    if (fd < 0 && errno == EPERM && (flags & noAtime) != 0) {
        flags &= ~noAtime;
        fd = ::openat(at, name, flags);
    }
    return fd;
}

}  // namespace

FileReader::~FileReader() { close(); }

bool FileReader::open(const DirectoryHandle& directory, const DirEntry& entry) {
    close();
    m_openError = 0;
    if (directory.fd < 0) return false;
    int flags = OpenFlags;
    int fd = -1;
    switch (entry.Type) {
        case EntryType::Regular:
            if (directory.entriesSettled) {
                // The files in the user's own directory are most likely the
                // user's: their access times are asked to stay at the open.
                flags |= O_NOFOLLOW | accesstime::openFlag(directory.keepsAnyAccessTime ||
                                                           directory.ownedByUser);
                fd = openKeeping(directory.fd, entry.Name.c_str(), flags);
                if (fd < 0 && errno == ELOOP) {
                    flags = OpenFlags;  // it has become a link since it was listed
                    fd = openExamined(directory, entry.Name, flags);
                }
                break;
            }
            [[fallthrough]];
        case EntryType::Link:
        case EntryType::Unknown:
            fd = openExamined(directory, entry.Name, flags);
            break;
        case EntryType::Directory:
        case EntryType::Special:
            return false;
    }
    if (fd < 0) {
        m_openError = errno;
        return false;
    }
    if (!adopt(fd, flags, directory)) return false;
    m_name = entry.Name;
    return true;
}

// Examines the entry on a handle that opens nothing (no device's open runs,
// no FIFO's writer wakes) and opens it only as the regular file it is, through
// that handle: whatever the name holds by then is not what gets opened.
int FileReader::openExamined(const DirectoryHandle& directory, const std::string& name,
                             int& flags) {
    int handle = ::openat(directory.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat st;
    bool ok = ::fstat(handle, &st) == 0;
    const bool link = ok && S_ISLNK(st.st_mode);
    if (link) {
        ::close(handle);
        handle = ::openat(directory.fd, name.c_str(), O_PATH | O_CLOEXEC);
        if (handle < 0) return -1;
        ok = ::fstat(handle, &st) == 0;
    }
    int fd = -1;
    errno = 0;
    if (ok && S_ISREG(st.st_mode)) {
        m_examined = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
        flags |= accesstime::openFlag(directory.keepsAnyAccessTime || st.st_uid == directory.user);
        if (directory.handlesFd >= 0) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", handle);
            fd = openKeeping(directory.handlesFd, number, flags);
        } else if (link) {
            fd = openLinkTarget(directory, name, flags);
        }
    }
    const int error = errno;  // why the open failed, past the close
    ::close(handle);
    errno = error;
    return fd;
}

namespace {

bool entriesSettled(int directory, std::uint32_t user) {
    struct stat st;
    return ::fstat(directory, &st) == 0 && entriesSettledFor(st, user);
}

}  // namespace

// Where the process cannot reach its own descriptors (no /proc in a chroot or
// a sandbox), a link is followed by hand, one link at a time: the directories
// on the way are the link's to choose, but the entry it ends at is opened by
// name without following a link, and only in a directory whose entries
// nobody else can change, so that no one can swap in a FIFO or a device
// meanwhile. What is opened must still be the file examined (adopt()).
int FileReader::openLinkTarget(const DirectoryHandle& directory, const std::string& name,
                               int& flags) {
    constexpr int MostLinks = 40;  // as the kernel follows at most
    int at = ::fcntl(directory.fd, F_DUPFD_CLOEXEC, 0);
    std::string entry = name;
    int fd = -1;
    for (int links = 0; at >= 0 && links <= MostLinks; ++links) {
        struct stat st;
        if (::fstatat(at, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (S_ISREG(st.st_mode)) {
            if (entriesSettled(at, directory.user)) {
                flags |= O_NOFOLLOW;
                fd = openKeeping(at, entry.c_str(), flags);
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) break;
        // A link's text is at most PATH_MAX; some report no size.
        std::string target(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 4095) + 1,
                           '\0');
        const ssize_t n = ::readlinkat(at, entry.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
        target.resize(static_cast<std::size_t>(n));
        // The link names a directory part, followed as any path is, and the
        // entry in it.
        const std::size_t slash = target.rfind('/');
        entry = slash == std::string::npos ? target : target.substr(slash + 1);
        if (entry.empty() || entry == "." || entry == "..") break;  // a directory
        if (slash != std::string::npos) {
            const std::string part = slash == 0 ? std::string("/") : target.substr(0, slash);
            const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
    }
    if (at >= 0) ::close(at);
    return fd;
}

bool FileReader::adopt(int fd, int flags, const DirectoryHandle& directory) {
    struct stat st;
    // A file elsewhere than its directory (a link's target, a file mounted
    // over the entry) may lie on a kernel file system, whose contents are
    // never read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (m_examined.Known && (st.st_dev != m_examined.Device || st.st_ino != m_examined.Inode)) ||
        (static_cast<std::uint64_t>(st.st_dev) != directory.device && contentsMadeUpByKernel(fd))) {
        ::close(fd);
        m_examined = {};
        return false;
    }
    if ((flags & accesstime::openFlag(true)) == 0)
        accesstime::keepOnOpenFile(fd, O_NONBLOCK, st.st_uid, directory.user);
    m_fd = fd;
    m_size = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool FileReader::openPath(const std::string& path) {
    close();
    const int handle = openByPath(path, O_PATH | O_CLOEXEC);
    struct stat st;
    if (handle < 0 || ::fstat(handle, &st) != 0) {
        m_openError = errno;
        if (handle >= 0) ::close(handle);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_openError = S_ISDIR(st.st_mode) ? EISDIR : NotRegular;
        ::close(handle);
        return false;
    }
    // Through the handle: whatever the name holds by now is not what gets
    // opened. The permissions are checked here.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
    int fd = ::open(link, OpenFlags);
    if (fd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        fd = openByPath(path, OpenFlags);  // no /proc: by name, checked below
    m_openError = errno;
    ::close(handle);
    struct stat opened;
    if (fd >= 0 &&
        (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
        m_openError = ENOENT;  // another file than the one examined
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) return false;
    m_openError = 0;
    m_fd = fd;
    m_size = static_cast<std::int64_t>(opened.st_size);
    m_name = path;
    return true;
}

bool FileReader::openFailedForWantOfResources() const { return resourcesShort(m_openError); }

std::string FileReader::openFailure() const {
    if (m_openError == 0) return {};
    if (m_openError == NotRegular) return "Not a regular file";
    return std::strerror(m_openError);
}

std::int64_t FileReader::read(void* buffer, std::size_t count) {
    if (m_fd < 0) return -1;
#ifdef FERRIT_TEST_SEAMS
    checkFault(m_name);
#endif
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0) return static_cast<std::int64_t>(n);
        if (errno != EINTR) return -1;
    }
}

std::int64_t FileReader::readAt(void* buffer, std::size_t count, std::int64_t offset) const {
    if (m_fd < 0) return -1;
#ifdef FERRIT_TEST_SEAMS
    checkFault(m_name);
#endif
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer, count, static_cast<off_t>(offset));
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
    m_examined = {};
}

#ifdef FERRIT_TEST_SEAMS
void FileReader::setFaultHook(FaultHook hook) { faultHook() = std::move(hook); }

void FileReader::checkFault(std::string_view name) {
    if (faultHook()) faultHook()(name);
}
#endif
