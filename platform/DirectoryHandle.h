#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "DirectoryChange.h"

/// An open directory as its entries are opened relative to it (FileReader),
/// with what decides how that is done safely and without a trace. A plain
/// value: it does not own the descriptor (DirectoryChain does).
struct DirectoryHandle {
    int fd = -1;
    /// Nobody but the user and root can add, rename or remove its entries
    /// (owned by one of them, writable by no group and no other user): an
    /// entry listed as a regular file is still one when it is opened, unless
    /// it became a link, which the open refuses. Elsewhere every entry is
    /// examined on a handle that does not open it before it is opened.
    bool entriesSettled = false;
    /// The user owns it, so its files are most likely the user's too: the
    /// open asks at once to leave their access times alone.
    bool ownedByUser = false;
    /// The process may leave any file's access time alone (CAP_FOWNER), not
    /// only those of the user's own files.
    bool keepsAnyAccessTime = false;
    std::uint32_t user = 0;    // the effective user id, the owner of the user's files
    std::uint64_t device = 0;  // the directory's, which its own files share
    /// It lies on a kernel file system that makes its files' contents up
    /// when they are read (KernelFileSystem.h): its entries match by name,
    /// but no content of theirs is read.
    bool contentsMadeUp = false;
    /// Its file system's opens and reads may wait on something outside the
    /// machine (FUSE, NFS, CIFS and their kind): its files are read with
    /// system calls, one at a time.
    bool opensMayWait = false;
    /// The process's /proc/self/fd, through which an examined handle is
    /// opened as a file; -1 where there is no such directory (no /proc in a
    /// chroot); a link is then followed by hand (FileReader).
    int handlesFd = -1;
    /// Its change time before its entries were listed (the walk's), where
    /// known: while it stays so, every entry is what the listing found.
    DirectoryChange listed;
};

/// Whether the directory `st` describes has entries that nobody but `user`
/// and root can change (DirectoryHandle::entriesSettled).
inline bool entriesSettledFor(const struct stat& st, std::uint32_t user) {
    return (st.st_uid == user || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
