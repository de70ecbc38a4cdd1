/*
 * Opens the directories of a walk and keeps each descriptor together with what was learned at its
 * opening. A walk starts with root(), which finds out the user, the access-time setting and the
 * device; child() copies these from its parent and opens relative to the parent's descriptor. Both
 * hand the new descriptor to adopt(), which keeps it or closes it. handle() passes the descriptor
 * on as a plain number, so it must not be used once the OpenDirectory is closed or gone.
 */
#include "OpenDirectory.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "AccessTime.h"
#include "KernelFileSystem.h"
#include "OpenByPath.h"

namespace {
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
}

OpenDirectory::~OpenDirectory() { close(); }

// The members' initializers have run by now, so m_fd is -1 and the assignment has nothing to
// close.
OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept { *this = std::move(other); }

OpenDirectory& OpenDirectory::operator=(OpenDirectory&& other) noexcept {
    if (this != &other) {
        close();
        // Only the descriptor leaves the source; its device and inode stay, so valid() is what
        // tells that it was moved from.
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_change = other.m_change;
        m_settled = other.m_settled;
        m_owned = other.m_owned;
        m_kind = other.m_kind;
        m_user = other.m_user;
        m_keepsAny = other.m_keepsAny;
        m_walkDevice = other.m_walkDevice;
    }
    return *this;
}

void OpenDirectory::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

OpenDirectory OpenDirectory::root(const std::string& path) {
    OpenDirectory directory;
    directory.m_user = ::geteuid();
    directory.m_keepsAny = accesstime::mayKeepAny();
    // The path is the user's: links on it are followed, as on any path.
    int flags = DirectoryFlags | accesstime::openFlag(directory.m_keepsAny);
    int fd = openByPath(path, flags);
    // The access-time flag alone can cause EPERM, so the open is tried again without it. flags
    // changes too, because adopt() reads from it whether the access time must be kept in another
    // way.
    if (fd < 0 && errno == EPERM && flags != DirectoryFlags) {
        flags = DirectoryFlags;
        fd = openByPath(path, flags);
    }
    if (fd >= 0 && directory.adopt(fd, flags)) {
        directory.m_kind = fileSystemKind(fd);
        directory.m_walkDevice = directory.m_device;
    }
    return directory;
}

OpenDirectory OpenDirectory::child(const OpenDirectory& parent, const std::string& name,
                                   const EntryIdentity& identity) {
    OpenDirectory directory;
    directory.m_user = parent.m_user;
    directory.m_keepsAny = parent.m_keepsAny;
    directory.m_walkDevice = parent.m_walkDevice;
    if (parent.m_fd < 0) {
        errno = EBADF;
        return directory;
    }
    int flags = DirectoryFlags | O_NOFOLLOW | accesstime::openFlag(parent.m_keepsAny);
    for (;;) {
        const int fd = ::openat(parent.m_fd, name.c_str(), flags);
        if (fd >= 0) {
            if (!directory.adopt(fd, flags)) return directory;
            break;
        }
        // Clearing the flag makes this test fail the next time, so there is at most one retry.
        if (errno == EPERM && (flags & accesstime::openFlag(true)) != 0) {
            flags &= ~accesstime::openFlag(true);  // an owner the process may not speak for
            continue;
        }
        return directory;
    }
    // The name may lead elsewhere by now: where inode 40 was expected and 41 was opened, the
    // directory is closed and the entry reported as gone.
    if (identity.Known &&
        (directory.m_device != identity.Device || directory.m_inode != identity.Inode)) {
        directory.close();
        // Set after close(), which can change errno itself.
        errno = ENOENT;
        return directory;
    }
    // The file system is asked once for each mount crossed, not for every
    // directory: below a mount point the device stays the same.
    directory.m_kind =
        directory.m_device == parent.m_device ? parent.m_kind : fileSystemKind(directory.m_fd);
    return directory;
}

bool OpenDirectory::adopt(int fd, int flags) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = ENOTDIR;
        return false;
    }
    // Reading a directory's entries touches its access time as reading a
    // file does.
    if ((flags & accesstime::openFlag(true)) == 0)
        accesstime::keepOnOpenFile(fd, 0, st.st_uid, m_user);
    // The members are filled only after the checks, so a refused directory keeps m_fd at -1 and
    // stays invalid.
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_change = directoryChangeAtOpen(st);
    m_owned = st.st_uid == m_user;
    m_settled = entriesSettledFor(st, m_user);
    return true;
}

DirectoryHandle OpenDirectory::handle() const {
    DirectoryHandle handle;
    handle.fd = m_fd;
    handle.entriesSettled = m_settled;
    handle.ownedByUser = m_owned;
    handle.keepsAnyAccessTime = m_keepsAny;
    handle.user = m_user;
    handle.device = m_device;
    handle.contentsMadeUp = m_kind == FileSystemKind::MadeUpByKernel;
    handle.opensMayWait = m_kind == FileSystemKind::MayWait;
    return handle;
}

ProcessHandles& ProcessHandles::operator=(ProcessHandles&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ProcessHandles ProcessHandles::open() {
    ProcessHandles handles;
    const int fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs fs;
    // Something other than procfs may lie at /proc, and its entries would not stand for this
    // process's descriptors. A failed open skips this test and passes its -1 on.
    if (fd >= 0 && (::fstatfs(fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC)) {
        ::close(fd);
        return handles;
    }
    handles.m_fd = fd;
    return handles;
}

void ProcessHandles::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
