#include "DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileAttributes.h"
#include "PackedDateTime.h"

namespace {

bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

DirectorySearch::~DirectorySearch() { close(); }

int DirectorySearch::findFirst(const std::string& path, std::uint8_t attrMask, DirEntry& entry) {
    close();
    const std::size_t slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!read(directory)) return errno != 0 ? errno : ENOENT;
    return search(pattern, attrMask, entry);
}

int DirectorySearch::search(const std::string& pattern, std::uint8_t attrMask, DirEntry& entry) {
    m_pattern = NamePattern(pattern);
    m_mask = attrMask;
    m_next = 0;
    return advance(entry);
}

int DirectorySearch::findNext(DirEntry& entry) { return advance(entry); }

int DirectorySearch::advance(DirEntry& entry) {
    while (m_next < m_items.size()) {
        const Item& item = m_items[m_next++];
        const std::string_view name = nameOf(item);
        // "." and ".." are the directory itself and its parent: a look-up may
        // name them, a wildcard never matches them.
        if (isDotOrDotDot(name) && !m_pattern.isLiteral()) continue;
        if (!m_pattern.matches(name)) continue;
        std::uint8_t attr = 0;
        if (!deliverable(item, m_mask, attr)) continue;
        entry.Attr = attr;
        entry.Regular = item.type == DT_REG;
        entry.Name.assign(name);
        return 0;
    }
    return ENOENT;
}

bool DirectorySearch::deliverable(const Item& item, std::uint8_t attrMask,
                                  std::uint8_t& attr) const {
    const std::string_view name = nameOf(item);
    bool directory = item.type == DT_DIR;
    bool linkToDirectory = false;
    if (item.type == DT_LNK && m_fd >= 0 && attrMask != fa::Directories) {
        struct stat st;
        linkToDirectory = ::fstatat(m_fd, name.data(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (attrMask == fa::AnyEntry) {
        attr = (directory || linkToDirectory) ? fa::Directory : 0;
        return true;
    }
    if (attrMask == fa::Directories) {
        if (!directory || isDotOrDotDot(name)) return false;
        attr = fa::Directory;
        return true;
    }
    // Plain files: neither a directory nor a link to one.
    if (directory || linkToDirectory) return false;
    attr = 0;
    return true;
}

bool DirectorySearch::details(const DirEntry& entry, FileDetails& out) const {
    if (m_fd < 0) return false;
    struct stat st;
    if (::fstatat(m_fd, entry.Name.c_str(), &st, 0) == 0) {
        out.Time = packed::fromModificationTime(st.st_mtim.tv_sec);
        out.Size = static_cast<std::int64_t>(st.st_size);
        out.Regular = S_ISREG(st.st_mode);
        return true;
    }
    // A dangling link still stands as an entry: its own stamp, size 0.
    if (::fstatat(m_fd, entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        out.Time = packed::fromModificationTime(st.st_mtim.tv_sec);
        out.Size = 0;
        out.Regular = false;
        return true;
    }
    return false;
}

bool DirectorySearch::read(const std::string& directory) {
    const char* path = directory.empty() ? "." : directory.c_str();
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    m_fd = fd;
    // getdents64 straight into one buffer: no DIR stream to allocate and no
    // descriptor to duplicate for every directory of the walk. Each level
    // reads its directory whole before descending, so one buffer serves all.
    alignas(8) static thread_local char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) break;  // end, or an error: keep what was read
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
            at += d->d_reclen;
            const std::size_t length = std::strlen(d->d_name);
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(m_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
            }
            m_items.push_back({static_cast<std::uint32_t>(m_names.size()),
                               static_cast<std::uint32_t>(length), type});
            m_names.insert(m_names.end(), d->d_name, d->d_name + length + 1);
        }
    }
    const char* names = m_names.data();
    std::sort(m_items.begin(), m_items.end(), [names](const Item& a, const Item& b) {
        const int c = std::memcmp(names + a.offset, names + b.offset, std::min(a.length, b.length));
        return c != 0 ? c < 0 : a.length < b.length;
    });
    return true;
}

void DirectorySearch::releaseHandle() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void DirectorySearch::close() {
    releaseHandle();
    m_names.clear();
    m_items.clear();
    m_next = 0;
}
