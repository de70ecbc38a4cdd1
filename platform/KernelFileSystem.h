#pragma once

/// What the file system of an open file or directory is to a content
/// search, told by its type (fstatfs), once per mount.
enum class FileSystemKind {
    /// Stores its files' contents on the machine (ext4, xfs, btrfs, tmpfs, ...).
    Stored,
    /// A kernel file system that makes its files' contents up when they are
    /// read (proc, sysfs, debugfs, tracefs, securityfs, configfs, cgroup,
    /// bpf, efivarfs, pstore). Such contents are never scanned: /proc/kcore
    /// alone presents the address space as one file of 128 TiB, and some of
    /// those files block, or act, when read.
    MadeUpByKernel,
    /// Its opens and reads may wait on something outside the machine or the
    /// kernel (FUSE, NFS, CIFS/SMB, 9p, AFS, Ceph, ...): read with system
    /// calls, one file at a time, so that what answers is reported at once.
    MayWait,
};

/// Stored where the file system cannot be told.
FileSystemKind fileSystemKind(int fd);

inline bool contentsMadeUpByKernel(int fd) {
    return fileSystemKind(fd) == FileSystemKind::MadeUpByKernel;
}
