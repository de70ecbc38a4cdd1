/*
 * Lists one directory whole into memory, sorted by name, and hands out the matching entries one at
 * a time. A start by path opens the directory, a start by descriptor borrows one; both fill the
 * same arrays of names, items and identities through one reading routine. A search moves a cursor
 * over those arrays, testing the pattern before the mask, so a second search needs no new listing.
 * The descriptor is kept after the listing because links and details are looked up relative to it.
 */
#include "DirectorySearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "AccessTime.h"
#include "EntryDetails.h"
#include "FileAttributes.h"
#include "OpenByPath.h"
#include "PackedDateTime.h"

namespace {

bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// Atomic because the thread that lists need not be the one that sets it. A listing reads it once,
// at its start.
std::atomic<bool> noEntryTypes{false};

DirectorySearch::ListedHook& listedHook() {
    static DirectorySearch::ListedHook hook;
    return hook;
}

// DT_UNKNOWN stays apart from the default case: it is what makes readEntries() examine the entry,
// while FIFOs, sockets and devices end as Special.
EntryType typeOf(unsigned char dtype) {
    switch (dtype) {
        case DT_REG:
            return EntryType::Regular;
        case DT_DIR:
            return EntryType::Directory;
        case DT_LNK:
            return EntryType::Link;
        case DT_UNKNOWN:
            return EntryType::Unknown;
        default:
            return EntryType::Special;
    }
}

EntryType typeOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return EntryType::Regular;
    if (S_ISDIR(st.st_mode)) return EntryType::Directory;
    if (S_ISLNK(st.st_mode)) return EntryType::Link;
    return EntryType::Special;
}

}  // namespace

void DirectorySearch::reportNoEntryTypes(bool on) { noEntryTypes = on; }

void DirectorySearch::setListedHook(ListedHook hook) { listedHook() = std::move(hook); }

DirectorySearch::~DirectorySearch() { close(); }

int DirectorySearch::findFirst(const std::string& path, std::uint8_t attrMask, DirEntry& entry) {
    close();
    const std::size_t slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    // 0 would tell the caller that an entry was delivered, so a failure without an errno becomes
    // ENOENT.
    if (!read(directory)) return errno != 0 ? errno : ENOENT;
    return search(pattern, attrMask, entry);
}

// The caller keeps the descriptor open for as long as this search uses it. ENOENT from here can
// also follow a listing that failed part way; listingError() tells the two apart.
int DirectorySearch::findFirstIn(int directoryFd, const std::string& pattern, std::uint8_t attrMask,
                                 DirEntry& entry, bool foldLetters) {
    close();
    if (directoryFd < 0) return EBADF;
    m_fd = directoryFd;
    m_ownsFd = false;
    readEntries();
    return search(pattern, attrMask, entry, foldLetters);
}

int DirectorySearch::search(const std::string& pattern, std::uint8_t attrMask, DirEntry& entry,
                            bool foldLetters) {
    m_pattern = NamePattern(pattern, foldLetters);
    m_mask = attrMask;
    m_next = 0;
    return advance(entry);
}

int DirectorySearch::findNext(DirEntry& entry) { return advance(entry); }

// The cursor moves on before the tests, so a rejected entry is not looked at again in this search.
// `entry` is written only on delivery and keeps its old contents on ENOENT.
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
        entry.Type = item.type;
        // Written in both cases, so that a reused `entry` does not keep the identity of the one
        // delivered before.
        entry.Identity =
            item.identity == NoIdentity ? EntryIdentity{} : m_identities[item.identity];
        entry.Name.assign(name);
        return 0;
    }
    return ENOENT;
}

bool DirectorySearch::deliverable(const Item& item, std::uint8_t attrMask,
                                  std::uint8_t& attr) const {
    const std::string_view name = nameOf(item);
    bool directory = item.type == EntryType::Directory;
    bool linkToDirectory = false;
    // Following the link costs a system call, spared for fa::Directories, which delivers no link
    // at all. A dangling link fails here and counts as a file. The target can be examined only
    // while the handle is open.
    if (item.type == EntryType::Link && m_fd >= 0 && attrMask != fa::Directories) {
        struct stat st;
        linkToDirectory = ::fstatat(m_fd, name.data(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    // Masks are compared as whole values, not bit by bit: one that is neither fa::AnyEntry nor
    // fa::Directories is handled as plain files.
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
    return m_fd >= 0 && entryDetails(m_fd, entry, out);
}

bool DirectorySearch::read(const std::string& directory) {
    // The start-up look-up reads a directory too: its access time is left
    // alone wherever the user may ask for that.
    const bool keepsAny = accesstime::mayKeepAny();
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | accesstime::openFlag(keepsAny);
    int fd = openByPath(directory, flags);
    // EPERM can mean that the access-time flag was refused, not the directory itself, so the open
    // is tried once more without it.
    if (fd < 0 && errno == EPERM && keepsAny) {
        flags &= ~accesstime::openFlag(true);
        fd = openByPath(directory, flags);
    }
    if (fd < 0) return false;
    struct stat st;
    // The owner is known only once the directory is open, so without the right to keep any access
    // time this is settled afterwards.
    if (!keepsAny && ::fstat(fd, &st) == 0)
        accesstime::keepOnOpenFile(fd, 0, st.st_uid, ::geteuid());
    m_fd = fd;
    m_ownsFd = true;
    readEntries();
    return true;
}

// Appends to the arrays and numbers from their present sizes; both callers get here through
// close(), which empties them.
void DirectorySearch::readEntries() {
    const bool typesKnown = !noEntryTypes;
    // getdents64 straight into one buffer: no DIR stream to allocate and no
    // descriptor to duplicate for every directory of the walk. Each level
    // reads its directory whole before descending, so one buffer serves all.
    alignas(8) static thread_local char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) m_listingError = errno;  // what was read is kept, and the failure told
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            // The record is read in place, hence the aligned buffer. d_reclen includes padding, so
            // the next record is found by it and not by the name's length.
            const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
            at += d->d_reclen;
            const std::size_t length = std::strlen(d->d_name);
            // An offset, not a pointer, since m_names may move as it grows. It is taken before the
            // name is appended: after "." and "a.c", at 0 and 2, the next name starts at 6.
            Item item{static_cast<std::uint32_t>(m_names.size()),
                      static_cast<std::uint16_t>(length),
                      typeOf(typesKnown ? d->d_type : static_cast<unsigned char>(DT_UNKNOWN)),
                      NoIdentity};
            // No type from the file system: the entry itself says what it
            // is, without following a link. A directory found so must still
            // be this one when it is entered.
            struct stat st;
            // When this look fails the entry stays listed as Unknown, and opening it examines it
            // again.
            if (item.type == EntryType::Unknown &&
                ::fstatat(m_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                item.type = typeOf(st);
                if (item.type == EntryType::Directory) {
                    item.identity = static_cast<std::uint32_t>(m_identities.size());
                    m_identities.push_back({static_cast<std::uint64_t>(st.st_dev),
                                            static_cast<std::uint64_t>(st.st_ino), true});
                }
            }
            m_items.push_back(item);
            m_names.insert(m_names.end(), d->d_name, d->d_name + length + 1);
        }
    }
    const char* names = m_names.data();
    std::sort(m_items.begin(), m_items.end(), [names](const Item& a, const Item& b) {
        // Bytes compare as unsigned over the common length; on a tie the shorter name comes first,
        // "ab" before "abc".
        const int c = std::memcmp(names + a.offset, names + b.offset, std::min(a.length, b.length));
        return c != 0 ? c < 0 : a.length < b.length;
    });
    if (listedHook()) listedHook()(m_fd);
}

// A borrowed descriptor is only forgotten, not closed.
void DirectorySearch::releaseHandle() {
    if (m_fd >= 0 && m_ownsFd) ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
}

void DirectorySearch::close() {
    releaseHandle();
    m_names.clear();
    m_items.clear();
    m_identities.clear();
    m_next = 0;
    m_listingError = 0;
}
