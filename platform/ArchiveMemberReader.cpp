/*
 * Gives random access to data that can only be streamed. open() splits the entry and locate() goes
 * down through a chain of streams, each inner one drawing its bytes from the one around it, until
 * the innermost yields the member's data. pull() then moves that stream on and keeps its latest
 * bytes, from which readAt() serves short steps back; a longer step back runs locate() again. The
 * const methods change this shared position, so two threads must not use one reader at once.
 */
#include "ArchiveMemberReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Judged by the last path component alone: for "a.zip/notes" it is "notes" that decides.
ArchiveStream::Kind kindOfMember(std::string_view path) {
    path = ArchiveStream::memberPath(path);
    const std::size_t slash = path.rfind('/');
    return ArchiveStream::kindOf(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

ArchiveMemberReader::ArchiveMemberReader() = default;
ArchiveMemberReader::~ArchiveMemberReader() = default;

bool ArchiveMemberReader::open(const std::string& entry, std::size_t archiveLength) {
    const std::string_view separator = ArchiveStream::MemberSeparator;
    if (archiveLength > 0 && archiveLength == entry.size() &&
        ArchiveStream::kindOf(entry) == ArchiveStream::Kind::Compressed) {
        m_archive = entry;
        m_compressedFile = true;
        return locate();
    }
    // The length is tested first because compare() throws when its start lies past the entry's
    // end.
    if (archiveLength == 0 || archiveLength + separator.size() > entry.size() ||
        entry.compare(archiveLength, separator.size(), separator) != 0) {
        m_failure = "No such member";
        return false;
    }
    m_archive = entry.substr(0, archiveLength);
    m_inside = entry.substr(archiveLength + separator.size());
    return locate();
}

// Reads the archives down to the member, from the start: the first member
// whose path is the rest of the entry, or whose path and a separator begin
// it and that is itself an archive the search would have read.
bool ArchiveMemberReader::locate() const {
    // Runs again for each restart, so the stream's state is reset here. m_decompress and m_asItIs
    // are left as they are: they hold what an earlier pass learned, and the new pass must take the
    // same way.
    m_streams.clear();
    m_position = 0;
    m_behind.clear();
    m_ended = false;
    m_file = std::make_unique<FileReader>();
    if (!m_file->openPath(m_archive)) {
        m_failure = m_file->openFailure();
        return false;
    }
    const auto failed = [this](const std::string& why) {
        // Copied before the streams are destroyed, since the reason may be text that one of them
        // holds.
        m_failure = why;
        m_streams.clear();
        return false;
    };
    if (m_asItIs) {
        m_size = m_file->size();
        return true;
    }
    auto outer = std::make_unique<ArchiveStream>();
    if (!outer->open(*m_file, ArchiveStream::kindOf(m_archive))) return failed(outer->error());
    m_streams.push_back(std::move(outer));
    if (m_compressedFile) {
        ArchiveStream::Member data;
        switch (m_streams.back()->next(data)) {
            case ArchiveStream::Next::Member:
                m_size = data.size;
                return true;
            case ArchiveStream::Next::Refused:
                // Searched as the file it is: read so.
                m_streams.clear();
                m_asItIs = true;
                m_size = m_file->size();
                return true;
            case ArchiveStream::Next::End:
            case ArchiveStream::Next::Fault:
                return failed(m_streams.back()->error());
        }
    }
    std::string_view rest = m_inside;
    const std::string_view separator = ArchiveStream::MemberSeparator;
    ArchiveStream::Member m;
    // `rest` is what is still to be matched. For "a.tar", a separator and "b.txt", the first round
    // stops at a.tar and cuts `rest` to "b.txt", which the second round looks for inside it.
    for (int depth = 1;; ++depth) {
        ArchiveStream& archive = *m_streams.back();
        bool target = false;  // the member itself, compressed whole
        for (;;) {
            switch (archive.next(m)) {
                case ArchiveStream::Next::Member:
                    break;
                case ArchiveStream::Next::End:
                case ArchiveStream::Next::Refused:
                    return failed("No such member");
                case ArchiveStream::Next::Fault:
                    return failed(archive.error());
            }
            const ArchiveStream::Kind kind = kindOfMember(m.path);
            const bool readable =
                m.regular && depth < ArchiveStream::MostDepth && kind != ArchiveStream::Kind::None;
            if (m.path == rest) {
                target = readable && kind == ArchiveStream::Kind::Compressed && m_decompress;
                if (!target) {
                    m_size = m.size;
                    return true;
                }
                break;
            }
            // Strictly longer, so that a path is left to look for after the separator.
            if (readable && rest.size() > m.path.size() + separator.size() &&
                rest.starts_with(m.path) && rest.substr(m.path.size()).starts_with(separator)) {
                rest.remove_prefix(m.path.size() + separator.size());
                break;
            }
        }
        auto inner = std::make_unique<ArchiveStream>();
        // Stays valid as m_streams grows: the vector moves its unique_ptrs, not the streams they
        // own.
        ArchiveStream* from = &archive;
        const bool opened = inner->open(
            [from](void* buffer, std::size_t count) { return from->read(buffer, count); },
            kindOfMember(m.path));
        m_streams.push_back(std::move(inner));
        if (target) {
            // A member compressed whole: its one member is its data, or,
            // where it proves no compressed file, it is read as it is.
            ArchiveStream::Member data;
            const ArchiveStream::Next next =
                opened ? m_streams.back()->next(data) : ArchiveStream::Next::Refused;
            if (next == ArchiveStream::Next::Member) {
                m_size = data.size;
                return true;
            }
            if (next == ArchiveStream::Next::Fault) return failed(m_streams.back()->error());
            // The attempt may have used up some of the member's bytes, so the archive is read
            // again from its start. This happens once at most, as `target` needs m_decompress.
            m_decompress = false;
            return locate();
        }
        if (!opened) return failed(m_streams.back()->error());
    }
}

std::int64_t ArchiveMemberReader::size() const {
    if (m_size >= 0) return m_size;
    return m_ended ? m_position : std::numeric_limits<std::int64_t>::max();
}

// Moves the stream on and keeps m_behind as the bytes that end at m_position. `count` must be
// above zero, because a result of 0 is taken as the member's end.
std::int64_t ArchiveMemberReader::pull(void* buffer, std::size_t count) const {
    if (m_ended || (m_streams.empty() && !m_asItIs)) return 0;
    const std::int64_t n = m_asItIs ? m_file->readAt(buffer, count, m_position)
                                    : m_streams.back()->read(buffer, count);
    if (n < 0) {
        m_failure = m_asItIs ? std::string("Read error") : m_streams.back()->error();
        return -1;
    }
    if (n == 0) {
        m_ended = true;
        return 0;
    }
    const auto got = static_cast<std::size_t>(n);
    const char* bytes = static_cast<const char*>(buffer);
    if (got >= KeptBehind) {
        m_behind.assign(bytes + got - KeptBehind, KeptBehind);
    } else {
        // With 60000 bytes kept and 10000 new ones, the oldest 4464 go, which leaves 65536.
        if (m_behind.size() + got > KeptBehind)
            m_behind.erase(0, m_behind.size() + got - KeptBehind);
        m_behind.append(bytes, got);
    }
    m_position += n;
    return n;
}

std::int64_t ArchiveMemberReader::readAt(void* buffer, std::size_t count,
                                         std::int64_t offset) const {
    if (offset < 0) return -1;
    // At position 100000 with 65536 bytes kept, offset 34464 is still served from memory, while
    // 34463 starts the stream again.
    if (offset < m_position - static_cast<std::int64_t>(m_behind.size()) && !locate()) return -1;
    // Ahead of the stream: what lies between is read and let go.
    char skipped[16 << 10];
    while (m_position < offset) {
        const std::int64_t n = pull(skipped, static_cast<std::size_t>(std::min<std::int64_t>(
                                                 offset - m_position, sizeof skipped)));
        if (n <= 0) return n;
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t given = 0;
    // The check above ensures that `back` is no more than m_behind holds.
    if (offset < m_position) {
        const auto back = static_cast<std::size_t>(m_position - offset);
        given = std::min(count, back);
        std::memcpy(out, m_behind.data() + (m_behind.size() - back), given);
    }
    // A read of 100000 bytes from 1000 behind the position gives at most 1000 + 32768 = 33768.
    const std::size_t most = std::min(count, given + MostReadOn);
    while (given < most) {
        const std::int64_t n = pull(out + given, most - given);
        if (n < 0) return -1;
        if (n == 0) break;
        given += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(given);
}

// Loops because one readAt() may give less than asked before the end. m_next is separate from
// m_position, so calls to readAt() in between do not change where this goes on.
std::int64_t ArchiveMemberReader::read(void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    std::size_t given = 0;
    while (given < count) {
        const std::int64_t n = readAt(out + given, count - given, m_next);
        if (n < 0) return -1;
        if (n == 0) break;
        given += static_cast<std::size_t>(n);
        m_next += n;
    }
    return static_cast<std::int64_t>(given);
}
