#include "ArchiveMembers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ContentMatcher.h"
#include "DirEntry.h"
#include "DirectoryHandle.h"
#include "EntryDetails.h"
#include "EntryGone.h"
#include "FileReader.h"
#include "Occurrence.h"
#include "PackedDateTime.h"

namespace {

// A member's data as the block reader reads it: in order, from offset 0,
// first what was kept while libarchive looked for an archive in it.
class MemberSource {
public:
    MemberSource(ArchiveStream& archive, std::string kept = {})
        : m_archive(archive), m_kept(std::move(kept)) {}
    std::int64_t readAt(void* buffer, std::size_t count, std::int64_t) const {
        if (m_given < m_kept.size()) {
            const std::size_t n = std::min(count, m_kept.size() - m_given);
            std::memcpy(buffer, m_kept.data() + m_given, n);
            m_given += n;
            return static_cast<std::int64_t>(n);
        }
        return m_archive.read(buffer, count);
    }

private:
    ArchiveStream& m_archive;
    std::string m_kept;
    mutable std::size_t m_given = 0;
};

// A member's path without the "./" and '/' it may begin with and the '/' a
// folder ends with: what its depth inside the archive is counted in.
std::string_view inside(std::string_view path) {
    path = ArchiveStream::memberPath(path);
    while (path.ends_with('/')) path.remove_suffix(1);
    return path;
}

std::string_view lastName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

struct ArchiveMembers::Reading {
    bool fold;
    const FileExaminer::AbandonCheck& abandon;
    const FileExaminer::AbandonCheck& stop;
    ArchiveFindings& found;
};

ArchiveMembers::ArchiveMembers(const SearchCriteria& criteria, const ContentMatcher& matcher,
                               std::size_t blockSize)
    : m_criteria(criteria),
      m_matcher(matcher),
      m_blockSize(std::max<std::size_t>(blockSize, 1)),
      m_pattern(criteria.SearchMask, criteria.IgnoreNameCase) {
    for (const std::string& folder : criteria.SkipDirs) m_skippedFolders.emplace_back(folder);
}

// A member is held to the limits a file is held to, as far as its header
// tells: its size where the header gives one (a member without is passed
// over under a size limit, as a file whose size cannot be had), and its
// path, whose folders are folders of the tree inside the archive.
bool ArchiveMembers::withinSizes(const ArchiveStream::Member& m) const {
    if (!m_criteria.sizeLimited()) return true;
    if (!m.regular || !m.hasSize) return false;
    return (m_criteria.MinSize < 0 || m.size >= m_criteria.MinSize) &&
           (m_criteria.MaxSize < 0 || m.size <= m_criteria.MaxSize);
}

// A hidden member, one in a hidden folder, and one in a folder skipped by
// name, as the walk never enters such a folder.
bool ArchiveMembers::passedOver(std::string_view path) const {
    if (!m_criteria.SkipHidden && m_skippedFolders.empty()) return false;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        const bool last = slash == std::string_view::npos;
        if (last) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (m_criteria.SkipHidden && part.starts_with('.') && part != "." && part != "..")
            return true;
        if (!last)
            for (const NamePattern& folder : m_skippedFolders)
                if (folder.matches(part)) return true;
        at = slash + 1;
    }
    return false;
}

bool ArchiveMembers::withinDates(std::uint32_t time) const {
    if (m_criteria.CheckAfterDT && time < m_criteria.AfterDT) return false;
    if (m_criteria.CheckBeforeDT && time >= m_criteria.BeforeDT) return false;
    return true;
}

bool ArchiveMembers::withinDates(std::time_t time) const {
    if (!m_criteria.CheckAfterDT && !m_criteria.CheckBeforeDT) return true;
    return withinDates(packed::fromModificationTime(time));
}

template <class Source>
ArchiveMembers::Scan ArchiveMembers::scan(const Source& source, Reading& reading) {
    Occurrence sink(reading.abandon);
    switch (BlockReader(m_matcher, reading.fold, m_blockSize)
                .read(source, 0, std::numeric_limits<std::int64_t>::max(), m_buffer, sink)) {
        case BlockReader::End::SinkEnded:
            return Scan::Found;
        case BlockReader::End::Abandoned:
            return Scan::Abandoned;
        case BlockReader::End::ReadFailed:
            return Scan::Fault;
        default:
            return Scan::NotFound;
    }
}

ArchiveMembers::Outcome ArchiveMembers::search(const DirectoryHandle& directory,
                                               const DirEntry& entry, bool named, bool fold,
                                               const FileExaminer::AbandonCheck& abandon,
                                               const FileExaminer::AbandonCheck& stop,
                                               ArchiveFindings& found) {
    Outcome outcome;
    const ArchiveStream::Kind kind = ArchiveStream::kindOf(entry.Name);
    const bool text = !m_criteria.SearchString.empty();
    // A compressed file is its one file: a name that does not match, or no
    // text to look for, leaves nothing to read.
    if (kind == ArchiveStream::Kind::Compressed && (!named || !text)) {
        outcome.asFile = true;
        return outcome;
    }
    // Nothing but a regular file is read, and nothing of a kernel's made-up
    // file system.
    if (kind == ArchiveStream::Kind::None || directory.contentsMadeUp ||
        entry.Type == EntryType::Special || entry.Type == EntryType::Directory) {
        outcome.asFile = true;
        return outcome;
    }
    // The archive's own stamp and size, as a file's: it is a result only
    // within them (its members have their own).
    const bool bounded =
        m_criteria.CheckAfterDT || m_criteria.CheckBeforeDT || m_criteria.sizeLimited();
    bool ownDatesHold = true;
    if (named && bounded) {
        FileDetails details;
        if (entryDetails(directory.fd, entry, details))
            ownDatesHold = withinDates(details.Time) &&
                           (!m_criteria.sizeLimited() ||
                            (details.Regular &&
                             (m_criteria.MinSize < 0 || details.Size >= m_criteria.MinSize) &&
                             (m_criteria.MaxSize < 0 || details.Size <= m_criteria.MaxSize)));
        else if (m_criteria.sizeLimited())
            ownDatesHold = false;  // a size that cannot be had passes no limit
    }
    FileReader file;
    if (!file.open(directory, entry)) {
        if (named || file.openFailedForWantOfResources()) {
            outcome.asFile = true;
        } else if (file.openError() != 0 && !entryGone(file.openError())) {
            outcome.verdict = FileExaminer::Verdict::Unreadable;
            outcome.error = file.openError();
        }
        return outcome;
    }
    // A small .gz is decompressed whole, and looked in at once, as the
    // blocks would have been; any other is read as a stream.
    if (kind == ArchiveStream::Kind::Compressed && entry.Name.ends_with(".gz") &&
        m_smallGzip.inflate(file)) {
        if (ownDatesHold && m_smallGzip.size() >= m_matcher.length() &&
            m_matcher.find(m_smallGzip.data(), m_smallGzip.size(), fold) != ContentMatcher::npos)
            outcome.verdict = FileExaminer::Verdict::Found;
        m_smallGzip.release();
        return outcome;
    }
    m_smallGzip.release();
    ArchiveStream archive;
    Reading reading{fold, abandon, stop, found};
    ArchiveStream::Member first;
    if (!archive.open(file, kind)) {
        outcome.asFile = true;
        return outcome;
    }
    switch (archive.next(first)) {
        case ArchiveStream::Next::Refused:
            outcome.asFile = true;
            return outcome;
        case ArchiveStream::Next::End:
            break;
        case ArchiveStream::Next::Fault:
            found.fault = archive.error();
            break;
        case ArchiveStream::Next::Member:
            if (kind == ArchiveStream::Kind::Compressed) {
                if (!ownDatesHold) return outcome;
                const Scan s = scan(MemberSource(archive), reading);
                if (s == Scan::Fault) found.fault = archive.error();
                if (s == Scan::Found) outcome.verdict = FileExaminer::Verdict::Found;
                return outcome;
            }
            members(archive, first, std::string(), 1, reading);
            break;
    }
    if (named && !text && ownDatesHold) outcome.verdict = FileExaminer::Verdict::Found;
    return outcome;
}

bool ArchiveMembers::members(ArchiveStream& archive, ArchiveStream::Member& first,
                             const std::string& prefix, int depth, Reading& reading) {
    ArchiveStream::Member m = std::move(first);
    for (;;) {
        if (!member(archive, m, prefix, depth, reading)) return false;
        if (!reading.found.fault.empty()) return true;
        if (reading.stop()) {
            reading.found.stopped = true;
            return false;
        }
        switch (archive.next(m)) {
            case ArchiveStream::Next::Member:
                continue;
            case ArchiveStream::Next::End:
                return true;
            case ArchiveStream::Next::Refused:
            case ArchiveStream::Next::Fault:
                reading.found.fault = archive.error();
                return true;
        }
    }
}

// One member: false when the reading is abandoned. A fault of the archive
// is left in the findings, and ends the reading.
bool ArchiveMembers::member(ArchiveStream& archive, const ArchiveStream::Member& m,
                            const std::string& prefix, int depth, Reading& reading) {
    if (m.directory) return true;
    const std::string_view path = inside(m.path);
    if (path.empty() || (!m_criteria.Recursion && path.find('/') != std::string_view::npos))
        return true;
    if (passedOver(path)) return true;
    const std::string_view name = lastName(path);
    const bool named = m_pattern.matches(name);
    const bool text = !m_criteria.SearchString.empty();
    const ArchiveStream::Kind kind = ArchiveStream::kindOf(name);
    // The size counts with the dates: a member outside either is no result,
    // though an archive in it is still looked into.
    const bool datesHold = withinDates(m.hasTime ? m.time : std::time_t(0)) && withinSizes(m);
    // A compressed member is opened only to be read for the text.
    const bool nested = kind != ArchiveStream::Kind::None && depth < MostDepth && m.regular &&
                        (kind != ArchiveStream::Kind::Compressed || (named && text && datesHold));
    if (!named && !nested) return true;
    const auto listed = [&] { reading.found.members.push_back(prefix + m.path); };
    if (named) ++reading.found.searched;
    if (named && datesHold && !text) {
        // Found by name; an archive's members follow it.
        listed();
        if (!nested) return true;
    } else if (!m.regular || (named && !datesHold && !nested)) {
        return true;
    }

    std::string kept;
    bool overflowed = false;
    if (nested) {
        // What libarchive reads of the member while it looks for an archive
        // there is kept, to be read as the member's data should it find none.
        bool keeping = true;
        ArchiveStream inner;
        const bool opened = inner.open(
            [&](void* buffer, std::size_t count) -> std::int64_t {
                const std::int64_t n = archive.read(buffer, count);
                if (n > 0 && keeping) {
                    if (kept.size() + static_cast<std::size_t>(n) > MostBytesKept)
                        overflowed = true;
                    else
                        kept.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
                }
                return n;
            },
            kind);
        ArchiveStream::Member innerFirst;
        const ArchiveStream::Next next =
            opened ? inner.next(innerFirst) : ArchiveStream::Next::Refused;
        keeping = false;
        if (next != ArchiveStream::Next::Refused) {
            const std::string innerPrefix = prefix + m.path + std::string(MemberSeparator);
            if (next == ArchiveStream::Next::Fault) {
                reading.found.fault = inner.error();
                return true;
            }
            if (next == ArchiveStream::Next::End) return true;
            if (kind == ArchiveStream::Kind::Compressed) {
                if (!named || !datesHold || !text) return true;
                const Scan s = scan(MemberSource(inner), reading);
                if (s == Scan::Abandoned) return false;
                if (s == Scan::Found) listed();
                if (s == Scan::Fault) reading.found.fault = inner.error();
                return true;
            }
            return members(inner, innerFirst, innerPrefix, depth + 1, reading);
        }
        if (overflowed) {
            reading.found.fault = "a member could not be told from an archive";
            return true;
        }
        if (!named || !datesHold || !text) return true;
    }
    if (!named || !datesHold) return true;
    const Scan s = scan(MemberSource(archive, std::move(kept)), reading);
    if (s == Scan::Abandoned) return false;
    if (s == Scan::Found) listed();
    if (s == Scan::Fault) reading.found.fault = archive.error();
    return true;
}
