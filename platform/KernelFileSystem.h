#pragma once

/// Whether the open file or directory `fd` lies on a kernel file system that
/// makes its files' contents up when they are read (proc, sysfs, debugfs,
/// tracefs, securityfs, configfs, cgroup, bpf, efivarfs, pstore). Such
/// contents are never scanned: /proc/kcore alone presents the address space
/// as one file of 128 TiB, and some of those files block, or act, when read.
/// False where the file system cannot be told.
bool contentsMadeUpByKernel(int fd);
