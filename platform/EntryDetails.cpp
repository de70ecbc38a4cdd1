#include "EntryDetails.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "PackedDateTime.h"

bool entryDetails(int directoryFd, const DirEntry& entry, FileDetails& out) {
    struct stat st;
    if (::fstatat(directoryFd, entry.Name.c_str(), &st, 0) == 0) {
        out.Time = packed::fromModificationTime(st.st_mtim.tv_sec);
        out.Size = static_cast<std::int64_t>(st.st_size);
        out.Regular = S_ISREG(st.st_mode);
        return true;
    }
    // A dangling link still stands as an entry: its own stamp, size 0.
    if (::fstatat(directoryFd, entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        out.Time = packed::fromModificationTime(st.st_mtim.tv_sec);
        out.Size = 0;
        out.Regular = false;
        return true;
    }
    return false;
}
