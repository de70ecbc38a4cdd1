/*
 * Looks an entry up by name relative to its directory's descriptor and reduces its status to
 * stamp, size and whether it is a regular file.
 */
#include "EntryDetails.h"

#include <fcntl.h>

#include "PackedDateTime.h"

bool entryStatus(int directoryFd, const char* name, struct stat& out) {
    if (::fstatat(directoryFd, name, &out, 0) == 0) return true;
    // A dangling link still stands as an entry: its own stamp, size 0.
    if (::fstatat(directoryFd, name, &out, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(out.st_mode)) {
        out.st_size = 0;
        return true;
    }
    return false;
}

bool entryDetails(int directoryFd, const DirEntry& entry, FileDetails& out) {
    struct stat st;
    // On failure the caller's details stay untouched.
    if (!entryStatus(directoryFd, entry.Name.c_str(), st)) return false;
    out.Time = packed::fromModificationTime(st.st_mtim.tv_sec);
    out.Size = static_cast<std::int64_t>(st.st_size);
    // False for a dangling link, whose status is its own.
    out.Regular = S_ISREG(st.st_mode);
    return true;
}
