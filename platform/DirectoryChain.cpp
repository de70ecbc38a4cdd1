#include "DirectoryChain.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "AccessTime.h"
#include "OpenByPath.h"

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// Under a low descriptor limit the chain holds fewer handles, leaving the
// rest to the files being read and to the program around the walk.
std::size_t handlesAllowed() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return DirectoryChain::MaxOpen;
    return std::clamp<std::size_t>(limit.rlim_cur / 8, 2, DirectoryChain::MaxOpen);
}

// The directory of this process's descriptors, where it is the kernel's own.
// Opened for every run, not once: a child forked from the program must not
// reach its parent's descriptors.
int openHandlesDirectory() {
    const int fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs fs;
    if (fd >= 0 && (::fstatfs(fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DirectoryChain::DirectoryChain() = default;

DirectoryChain::~DirectoryChain() { clear(); }

void DirectoryChain::clear() {
    for (Level& level : m_levels) closeLevel(level);
    m_levels.clear();
    m_lowOpen = 1;
    if (m_handlesFd >= 0) ::close(m_handlesFd);
    m_handlesFd = -1;
}

void DirectoryChain::closeLevel(Level& level) {
    if (level.fd < 0) return;
    ::close(level.fd);
    level.fd = -1;
    --m_open;
}

bool DirectoryChain::openRoot(const std::string& path) {
    clear();
    m_user = ::geteuid();
    m_keepsAny = accesstime::mayKeepAny();
    m_maxOpen = handlesAllowed();
    // The path is the user's: links on it are followed, as on any path.
    int flags = DirectoryFlags | accesstime::openFlag(m_keepsAny);
    int fd = openByPath(path, flags);
    if (fd < 0 && errno == EPERM && flags != DirectoryFlags) {
        flags = DirectoryFlags;
        fd = openByPath(path, flags);
    }
    Level level;
    if (fd < 0 || !adopt(fd, flags, level)) return false;
    m_levels.push_back(std::move(level));
    m_lowOpen = 1;
    m_handlesFd = openHandlesDirectory();
    return true;
}

bool DirectoryChain::adopt(int fd, int flags, Level& level) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Reading a directory's entries touches its access time as reading a
    // file does.
    if ((flags & accesstime::openFlag(true)) == 0)
        accesstime::keepOnOpenFile(fd, 0, st.st_uid, m_user);
    level.fd = fd;
    level.device = st.st_dev;
    level.inode = st.st_ino;
    level.owned = st.st_uid == m_user;
    level.settled =
        (st.st_uid == m_user || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    ++m_open;
    return true;
}

bool DirectoryChain::openLevel(int at, const char* name, Level& level) {
    int flags = DirectoryFlags | O_NOFOLLOW | accesstime::openFlag(m_keepsAny);
    for (;;) {
        const int fd = ::openat(at, name, flags);
        if (fd >= 0) return adopt(fd, flags, level);
        if (errno == EPERM && (flags & accesstime::openFlag(true)) != 0) {
            flags &= ~accesstime::openFlag(true);  // an owner the process may not speak for
            continue;
        }
        if ((errno == EMFILE || errno == ENFILE) && shedOne()) continue;
        return false;
    }
}

bool DirectoryChain::shedOne() {
    if (m_levels.size() < 2 || m_lowOpen >= m_levels.size() - 1) return false;
    closeLevel(m_levels[m_lowOpen]);
    ++m_lowOpen;
    return true;
}

bool DirectoryChain::enter(const DirEntry& entry) {
    if (m_levels.empty() || m_levels.back().fd < 0) return false;
    Level level;
    if (!openLevel(m_levels.back().fd, entry.Name.c_str(), level)) return false;
    if (entry.Identity.Known &&
        (level.device != entry.Identity.Device || level.inode != entry.Identity.Inode)) {
        closeLevel(level);
        return false;
    }
    level.name = entry.Name;
    m_levels.push_back(std::move(level));
    while (m_open > m_maxOpen && shedOne()) {
    }
    return true;
}

void DirectoryChain::leave() {
    if (m_levels.empty()) return;
    Level child = std::move(m_levels.back());
    m_levels.pop_back();
    // The directory above gets its handle back if it gave it up.
    if (!m_levels.empty()) {
        const std::size_t parent = m_levels.size() - 1;
        if (parent > 0 && parent < m_lowOpen) {
            reopen(parent, child);
            m_lowOpen = parent;
        }
    }
    closeLevel(child);
}

bool DirectoryChain::reopen(std::size_t index, Level& below) {
    Level& level = m_levels[index];
    auto same = [&level](const Level& other) {
        return other.device == level.device && other.inode == level.inode;
    };
    auto take = [&level](Level& other) {
        level.fd = std::exchange(other.fd, -1);
        level.settled = other.settled;
        level.owned = other.owned;
    };
    // Where nothing moved, ".." of the directory below is it: one open.
    if (below.fd >= 0) {
        Level up;
        if (openLevel(below.fd, "..", up) && same(up)) {
            take(up);
            return true;
        }
        closeLevel(up);
    }
    closeLevel(below);
    // Otherwise by name from the nearest directory above that is open (the
    // first one always is), every step still the directory it was.
    std::size_t from = index - 1;
    while (from > 0 && m_levels[from].fd < 0) --from;
    Level step;
    int at = m_levels[from].fd;
    for (std::size_t i = from + 1; i <= index; ++i) {
        Level next;
        const bool ok = openLevel(at, m_levels[i].name.c_str(), next) &&
                        next.device == m_levels[i].device && next.inode == m_levels[i].inode;
        closeLevel(step);
        if (!ok) {
            closeLevel(next);
            return false;
        }
        step = std::move(next);
        at = step.fd;
    }
    take(step);
    return true;
}

DirectoryHandle DirectoryChain::deepest() const {
    DirectoryHandle handle;
    if (m_levels.empty()) return handle;
    const Level& level = m_levels.back();
    handle.fd = level.fd;
    handle.entriesSettled = level.settled;
    handle.ownedByUser = level.owned;
    handle.keepsAnyAccessTime = m_keepsAny;
    handle.user = m_user;
    handle.handlesFd = m_handlesFd;
    return handle;
}
