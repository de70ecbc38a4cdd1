#include "DirectoryChain.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Under a low descriptor limit the chain holds fewer handles, leaving the
// rest to the files being read and to the program around the walk.
std::size_t handlesAllowed() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return DirectoryChain::MaxOpen;
    return std::clamp<std::size_t>(limit.rlim_cur / 8, 2, DirectoryChain::MaxOpen);
}

}  // namespace

DirectoryChain::DirectoryChain() = default;

DirectoryChain::~DirectoryChain() { clear(); }

void DirectoryChain::clear() {
    for (Level& level : m_levels) closeLevel(level);
    m_levels.clear();
    m_lowOpen = 1;
    m_handles.close();
}

void DirectoryChain::closeLevel(Level& level) {
    if (!level.directory.valid()) return;
    level.directory.close();
    --m_open;
}

bool DirectoryChain::openRoot(const std::string& path) {
    clear();
    m_maxOpen = handlesAllowed();
    Level level;
    level.directory = OpenDirectory::root(path);
    if (!level.directory.valid()) return false;
    level.device = level.directory.device();
    level.inode = level.directory.inode();
    ++m_open;
    m_levels.push_back(std::move(level));
    m_lowOpen = 1;
    m_handles = ProcessHandles::open();
    return true;
}

bool DirectoryChain::openLevel(const OpenDirectory& at, const std::string& name,
                               const EntryIdentity& identity, Level& level) {
    for (;;) {
        level.directory = OpenDirectory::child(at, name, identity);
        if (level.directory.valid()) {
            ++m_open;
            return true;
        }
        if ((errno == EMFILE || errno == ENFILE) && shedOne()) continue;
        return false;
    }
}

bool DirectoryChain::shedOne() {
    if (m_levels.size() < 2 || m_lowOpen >= m_levels.size() - 1) return false;
    closeLevel(m_levels[m_lowOpen]);
    ++m_lowOpen;
    return true;
}

bool DirectoryChain::enter(const DirEntry& entry) {
    if (m_levels.empty() || !m_levels.back().directory.valid()) return false;
    Level level;
    if (!openLevel(m_levels.back().directory, entry.Name, entry.Identity, level)) return false;
    level.name = entry.Name;
    level.device = level.directory.device();
    level.inode = level.directory.inode();
    m_levels.push_back(std::move(level));
    while (m_open > m_maxOpen && shedOne()) {
    }
    return true;
}

void DirectoryChain::leave() {
    if (m_levels.empty()) return;
    Level child = std::move(m_levels.back());
    m_levels.pop_back();
    // The directory above gets its handle back if it gave it up.
    const std::size_t parent = m_levels.size();  // plus one
    if (parent > 1 && parent - 1 < m_lowOpen) {
        reopen(parent - 1, child);
        m_lowOpen = parent - 1;
    }
    closeLevel(child);
}

bool DirectoryChain::reopen(std::size_t index, Level& below) {
    Level& level = m_levels[index];
    const EntryIdentity same{level.device, level.inode, true};
    // Where nothing moved, ".." of the directory below is it: one open.
    if (below.directory.valid()) {
        Level up;
        if (openLevel(below.directory, "..", same, up)) {
            level.directory = std::move(up.directory);
            return true;
        }
    }
    closeLevel(below);  // a handle fewer for the way down from above
    // Otherwise by name from the nearest directory above that is open (the
    // first one always is), every step still the directory it was.
    std::size_t from = index - 1;
    while (from > 0 && !m_levels[from].directory.valid()) --from;
    Level step;
    const OpenDirectory* at = &m_levels[from].directory;
    for (std::size_t i = from + 1; i <= index; ++i) {
        Level next;
        const EntryIdentity expected{m_levels[i].device, m_levels[i].inode, true};
        const bool ok = openLevel(*at, m_levels[i].name, expected, next);
        closeLevel(step);
        if (!ok) return false;
        step = std::move(next);
        at = &step.directory;
    }
    level.directory = std::move(step.directory);
    return true;
}

DirectoryHandle DirectoryChain::deepest() const {
    if (m_levels.empty()) return DirectoryHandle{};
    DirectoryHandle handle = m_levels.back().directory.handle();
    handle.handlesFd = m_handles.fd();
    return handle;
}
