#include "WalkHandles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

#include "DescriptorLimit.h"
#include "ResourceShortage.h"
#include "WalkNode.h"

std::size_t WalkHandles::allowed(std::size_t ceiling) {
    const std::size_t limit = descriptorlimit::current();
    if (limit == 0 || limit == SIZE_MAX) return ceiling;
    return std::clamp<std::size_t>(limit / 4, 2, ceiling);
}

void WalkHandles::hold(WalkNode& node, OpenDirectory directory) {
    node.opened = directory.valid();
    if (node.opened) {
        node.device = directory.device();
        node.inode = directory.inode();
        node.directory = std::move(directory);
        remember(node);
    }
    if (m_holders.size() > m_maxHandles) shed();
}

const OpenDirectory* WalkHandles::acquire(WalkNode& node) {
    m_fellShort = false;
    m_error = 0;
    const OpenDirectory* directory = reopen(node);
    if (!directory && m_fellShort && giveUpIdle()) {
        // Rare: closed under the mutex, so that the open can be tried again.
        closeLater();
        m_fellShort = false;
        m_error = 0;
        directory = reopen(node);
    }
    return directory;
}

// Opened again relative to its parent's, and only if it is still the
// directory it was.
const OpenDirectory* WalkHandles::reopen(WalkNode& node) {
    if (!node.directory.valid() && node.opened) {
        const EntryIdentity same{node.device, node.inode, true};
        OpenDirectory again;
        if (!node.parent) {
            try {
                again = OpenDirectory::root(node.path);
            } catch (const std::bad_alloc&) {
                m_fellShort = true;  // no memory to go down the path
                return nullptr;
            }
            noteFailure(again);
            if (again.valid() && (again.device() != node.device || again.inode() != node.inode)) {
                again.close();
                m_error = ENOENT;
            }
        } else {
            WalkNode& above = *node.parent;
            const bool aboveWasOpen = above.directory.valid();
            if (const OpenDirectory* parent = reopen(above)) {
                again = OpenDirectory::child(*parent, node.entry.Name, same);
                noteFailure(again);
                release(above);
                // Opened again only as a step on the way down: closed at
                // once, so that a long way down holds two handles at a time.
                if (!aboveWasOpen && above.users == 0 && above.piecesLeft == 0) {
                    above.directory.close();
                    m_holders.erase(&above);
                }
            }
        }
        if (!again.valid()) return nullptr;
        node.directory = std::move(again);
        remember(node);
    }
    if (!node.directory.valid()) return nullptr;
    ++node.users;
    return &node.directory;
}

// Why an open failed, as errno has it right after it.
void WalkHandles::noteFailure(const OpenDirectory& opened) {
    if (opened.valid()) return;
    if (resourcesShort(errno))
        m_fellShort = true;
    else
        m_error = errno;
}

void WalkHandles::release(WalkNode& node) { --node.users; }

// Files waiting to be reported keep it too: a finding made with another fold
// setting is made again.
void WalkHandles::closeIfIdle(WalkNode& node) {
    if (!node.directory.valid() || node.users > 0 || node.piecesLeft > 0 ||
        node.childrenUnopened > 0)
        return;
    if (m_perFileWork && !node.filesReported && !node.files.empty()) return;
    close(node);
}

// Without the memory to keep it for later, it is closed at once.
void WalkHandles::close(WalkNode& node) {
    try {
        m_closing.push_back(std::move(node.directory));
    } catch (const std::bad_alloc&) {
        node.directory.close();
    }
    m_holders.erase(&node);
}

// A handle that cannot be remembered (no memory for it) serves all the same:
// it is only never given up early.
void WalkHandles::remember(WalkNode& node) {
    try {
        m_holders.insert(&node);
    } catch (const std::bad_alloc&) {
    }
}

std::vector<OpenDirectory> WalkHandles::closeLater() { return std::exchange(m_closing, {}); }

// Those nearest the first directory go first: their next subdirectory is the
// furthest ahead.
void WalkHandles::shed() {
    std::vector<WalkNode*> idle = idleHolders();
    std::sort(idle.begin(), idle.end(),
              [](const WalkNode* a, const WalkNode* b) { return a->depth < b->depth; });
    for (WalkNode* node : idle) {
        if (m_holders.size() <= m_maxHandles / 2) break;
        close(*node);
    }
}

bool WalkHandles::giveUpIdle() {
    const std::vector<WalkNode*> idle = idleHolders();
    for (WalkNode* node : idle) close(*node);
    return !idle.empty();
}

// Without the memory to list them, none: nothing is given up then.
std::vector<WalkNode*> WalkHandles::idleHolders() const {
    std::vector<WalkNode*> idle;
    try {
        for (WalkNode* node : m_holders)
            if (node->users == 0 && node->piecesLeft == 0) idle.push_back(node);
    } catch (const std::bad_alloc&) {
        idle.clear();
    }
    return idle;
}

void WalkHandles::clear() {
    m_holders.clear();
    m_closing.clear();
}
