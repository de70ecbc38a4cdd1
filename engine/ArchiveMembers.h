#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveStream.h"
#include "BlockReader.h"
#include "FileExaminer.h"
#include "NamePattern.h"
#include "SearchCriteria.h"
#include "SmallGzip.h"

class ContentMatcher;
struct DirEntry;
struct DirectoryHandle;

/// What the search of one archive found, held until the walk reports it in
/// the archive's place: its members that are results, in the archive's
/// order, each named by its path inside (a member of a member by both,
/// joined by MemberSeparator), and the fault that ended the reading.
struct ArchiveFindings {
    std::vector<std::string> members;
    std::int64_t searched = 0;  // members whose name matched the pattern
    std::string fault;          // libarchive's message; empty when read whole
    bool stopped = false;       // the user's Stop ended the reading after a member
};

/// Searches the members of archives, as the walk's workers meet them: each
/// member whose name (after its last '/') matches the pattern, filtered by
/// its own stamp against the date bounds and read for the text block by
/// block from the decompressed stream, as a file is; members in folders
/// inside the archive only when subdirectories are included, and archives
/// inside archives down to MostDepth. A link or device has no contents and
/// matches by name only. One per worker: it owns the read buffer, and at
/// most one block of a member is held at a time, whatever its size.
class ArchiveMembers {
public:
    static constexpr std::string_view MemberSeparator = ArchiveStream::MemberSeparator;
    static constexpr int MostDepth = ArchiveStream::MostDepth;
    /// What a stream's archive may read before it is told from a member
    /// that is no archive, which is then read as it is from those bytes.
    static constexpr std::size_t MostBytesKept = 1 << 20;

    ArchiveMembers(const SearchCriteria& criteria, const ContentMatcher& matcher,
                   std::size_t blockSize);

    struct Outcome {
        /// No archive to be read (refused by libarchive, or not opened):
        /// the entry is examined as an ordinary file, and has no members.
        bool asFile = false;
        FileExaminer::Verdict verdict = FileExaminer::Verdict::NotFound;
        int error = 0;  // for Unreadable
    };
    /// Searches the archive `entry` (one with an archive's suffix) of
    /// `directory`; the archive itself is a result where its name matches
    /// (`named`) and its stamp is within the bounds, with no text, and a
    /// compressed file where its contents hold the text. `abandon` is asked
    /// between blocks: true ends the whole reading; `stop` between members:
    /// true ends it after the member read (found.stopped).
    Outcome search(const DirectoryHandle& directory, const DirEntry& entry, bool named, bool fold,
                   const FileExaminer::AbandonCheck& abandon,
                   const FileExaminer::AbandonCheck& stop, ArchiveFindings& found);

private:
    struct Reading;
    bool withinDates(std::time_t time) const;
    bool withinDates(std::uint32_t packedTime) const;
    bool withinSizes(const ArchiveStream::Member& m) const;
    bool passedOver(std::string_view path) const;
    // Reads the members of `archive` from its first header on (already
    // read into `first`): true unless the reading was abandoned.
    bool members(ArchiveStream& archive, ArchiveStream::Member& first, const std::string& prefix,
                 int depth, Reading& reading);
    bool member(ArchiveStream& archive, const ArchiveStream::Member& m, const std::string& prefix,
                int depth, Reading& reading);
    enum class Scan { NotFound, Found, Fault, Abandoned };
    template <class Source>
    Scan scan(const Source& source, Reading& reading);

    const SearchCriteria& m_criteria;
    const ContentMatcher& m_matcher;
    std::size_t m_blockSize;
    NamePattern m_pattern;
    std::vector<NamePattern> m_skippedFolders;
    BlockBuffer m_buffer;
    SmallGzip m_smallGzip;
};
