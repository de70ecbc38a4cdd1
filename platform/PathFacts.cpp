/*
 * Splits the path at its last slash, opens the parent directory with O_PATH and asks for the
 * entry's status relative to that descriptor.
 */
#include "PathFacts.h"

#include <fcntl.h>
#include <unistd.h>

#include "EntryDetails.h"
#include "OpenByPath.h"

bool pathFacts(const std::string& path, PathFacts& out) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash leaves no name: "/tmp/" gives false.
    if (name.empty()) return false;
    const int directory =
        openByPath(slash == std::string::npos ? std::string() : path.substr(0, slash + 1),
                   O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    struct stat st;
    const bool known = entryStatus(directory, name.c_str(), st);
    ::close(directory);
    if (!known) return false;
    out.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.Size = static_cast<std::int64_t>(st.st_size);
    return true;
}
