/*
 * Asks the kernel which type of file system holds an open descriptor and sorts the answer into
 * three kinds. The type numbers come from the kernel's header or from the constants below, and one
 * switch maps them. Nothing is cached, so each call costs a system call.
 */
#include "KernelFileSystem.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

// Numbers the kernel keeps in the file systems' own sources, not in its
// headers.
constexpr unsigned long ConfigFsMagic = 0x62656570;
constexpr unsigned long FuseMagic = 0x65735546;
constexpr unsigned long NfsMagic = 0x6969;
constexpr unsigned long SmbMagic = 0x517b;
constexpr unsigned long CifsMagic = 0xff534d42;
constexpr unsigned long Smb2Magic = 0xfe534d42;
constexpr unsigned long V9fsMagic = 0x01021997;
constexpr unsigned long AfsMagic = 0x5346414f;
constexpr unsigned long KafsMagic = 0x6b414653;
constexpr unsigned long CephMagic = 0x00c36400;
constexpr unsigned long CodaMagic = 0x73757245;
constexpr unsigned long OrangeFsMagic = 0x20030528;
constexpr unsigned long LustreMagic = 0x0bd00bd0;
constexpr unsigned long Gfs2Magic = 0x01161970;
constexpr unsigned long Ocfs2Magic = 0x7461636f;
constexpr unsigned long VboxSfMagic = 0x786f4256;

}  // namespace

FileSystemKind fileSystemKind(int fd) {
    struct statfs fs;
    // A bad descriptor ends here too, and the failed call overwrites errno.
    if (::fstatfs(fd, &fs) != 0) return FileSystemKind::Stored;
    // Where f_type is a signed 32-bit number, 0xff534d42 arrives negative; the cast brings it back
    // to the value of CifsMagic.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case ConfigFsMagic:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
            return FileSystemKind::MadeUpByKernel;
        case FuseMagic:
        case NfsMagic:
        case SmbMagic:
        case CifsMagic:
        case Smb2Magic:
        case V9fsMagic:
        case AfsMagic:
        case KafsMagic:
        case CephMagic:
        case CodaMagic:
        case OrangeFsMagic:
        case LustreMagic:
        case Gfs2Magic:
        case Ocfs2Magic:
        case VboxSfMagic:
            return FileSystemKind::MayWait;
        // An unlisted type counts as Stored, so a further network file system needs its own case
        // above.
        default:
            return FileSystemKind::Stored;
    }
}
