/*
 * Asks fstatfs for the type number of the file system behind a descriptor and looks it up in a
 * fixed list; a type not listed counts as ordinary.
 */
#include "KernelFileSystem.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

// configfs keeps its number in its own sources, not in the kernel's headers.
constexpr unsigned long ConfigFsMagic = 0x62656570;

}  // namespace

bool contentsMadeUpByKernel(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    // The cast keeps magic numbers with their top bit set comparable where f_type is a signed
    // 32-bit word.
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
            return true;
        default:
            return false;
    }
}
