#pragma once

#include <cstdint>
#include <string>

#include "DirEntry.h"
#include "DirectoryHandle.h"
#include "KernelFileSystem.h"

/// One directory open for a walk: its descriptor, closed by the destructor;
/// what it is (device and inode); and what decides how its entries are opened
/// (DirectoryHandle). Reading it leaves its access time alone wherever the
/// system lets the user.
class OpenDirectory {
public:
    OpenDirectory() = default;
    ~OpenDirectory();
    OpenDirectory(OpenDirectory&& other) noexcept;
    OpenDirectory& operator=(OpenDirectory&& other) noexcept;
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    /// The directory `path` names (of any length; empty: the current
    /// directory), following links on the path as any path does.
    static OpenDirectory root(const std::string& path);

    /// The subdirectory `name` of `parent`, opened without following a link.
    /// Not valid when it cannot be opened, is not a directory, or (where
    /// `identity` is known) is not that very directory; errno then tells why
    /// (EMFILE: no descriptor left).
    static OpenDirectory child(const OpenDirectory& parent, const std::string& name,
                               const EntryIdentity& identity = {});

    bool valid() const { return m_fd >= 0; }
    DirectoryHandle handle() const;
    std::uint64_t device() const { return m_device; }
    std::uint64_t inode() const { return m_inode; }
    bool sameAs(const OpenDirectory& other) const {
        return m_device == other.m_device && m_inode == other.m_inode;
    }
    /// It lies on the device of the walk's first directory, the one the
    /// walk was opened at (root()), as its open handle tells.
    bool onWalkDevice() const { return m_device == m_walkDevice; }
    /// Its change time when it was opened (DirectoryChange), for a listing
    /// that follows the open.
    const DirectoryChange& changeAtOpen() const { return m_change; }

    void close();

private:
    bool adopt(int fd, int flags);

    int m_fd = -1;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    DirectoryChange m_change;
    bool m_settled = false;
    bool m_owned = false;
    // What decides DirectoryHandle::contentsMadeUp and opensMayWait.
    FileSystemKind m_kind = FileSystemKind::Stored;
    // Of the process, taken when the first directory of a walk is opened and
    // handed down: a test may run a walk as another user after a fork.
    std::uint32_t m_user = 0;
    bool m_keepsAny = false;
    std::uint64_t m_walkDevice = 0;  // the first directory's, handed down as m_user
};

/// This process's /proc/self/fd, where it is the kernel's own (see
/// DirectoryHandle::handlesFd), closed by the destructor. Opened for every
/// run, not once: a child forked from the program must not reach its
/// parent's descriptors.
class ProcessHandles {
public:
    ProcessHandles() = default;
    ~ProcessHandles() { close(); }
    ProcessHandles(ProcessHandles&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    ProcessHandles& operator=(ProcessHandles&& other) noexcept;
    ProcessHandles(const ProcessHandles&) = delete;
    ProcessHandles& operator=(const ProcessHandles&) = delete;

    /// Not valid where there is none, or it cannot be opened (errno says why).
    static ProcessHandles open();
    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void close();

private:
    int m_fd = -1;
};
