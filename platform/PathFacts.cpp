/*
 * Splits a path at its last '/' and looks its last name up relative to an O_PATH descriptor of the
 * directory before it. The reader keeps that descriptor until a path with another directory part
 * comes.
 */
#include "PathFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "EntryDetails.h"
#include "OpenByPath.h"

namespace {

bool entryFacts(int directory, const char* name, PathFacts& out) {
    struct stat st;
    if (!entryStatus(directory, name, st)) return false;
    out.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.Size = static_cast<std::int64_t>(st.st_size);
    return true;
}

}  // namespace

bool pathFacts(const std::string& path, PathFacts& out) {
    PathFactsReader reader;
    return reader.read(path, out);
}

PathFactsReader::~PathFactsReader() {
    if (m_fd >= 0) ::close(m_fd);
}

bool PathFactsReader::read(const std::string& path, PathFacts& out) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Empty, or ending in '/': no name to look up. For "a/b/c.txt" nameStart is 4, which gives
    // "a/b/" and "c.txt".
    if (nameStart == path.size()) return false;
    const std::string_view directory(path.data(), nameStart);
    // A failed open leaves m_fd at -1, so the next path tries again.
    if (m_fd < 0 || directory != m_directory) {
        if (m_fd >= 0) ::close(m_fd);
        m_directory.assign(directory);
        m_fd = openByPath(m_directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_fd < 0) return false;
    return entryFacts(m_fd, path.c_str() + nameStart, out);
}
