#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveStream.h"
#include "FileReader.h"

/// A member of an archive read as a file, for the windows that show one:
/// found again by its entry (the archive's path, MemberSeparator, the path
/// inside; a member of a member adds another separator and path), and read
/// from the archive as a stream, decompressed as the search read it. Reads
/// may ask for any offset: the bytes just behind the stream's position are
/// kept for reads that look back at a line's start, a read ahead reads on,
/// and one further back reads the stream again from the start. Nothing is
/// extracted or written, and no more than those kept bytes are held.
class ArchiveMemberReader {
public:
    /// How many bytes behind the stream's position are kept.
    static constexpr std::size_t KeptBehind = 64 << 10;
    /// At most what one readAt() gives of the bytes the stream reads on: a
    /// block reader's blocks are then that small, and what it reads again
    /// around a text found in its last block, a line's start included (at
    /// most a few hundred bytes before the text), is still kept.
    static constexpr std::size_t MostReadOn = KeptBehind / 2;

    ArchiveMemberReader();
    ~ArchiveMemberReader();
    ArchiveMemberReader(const ArchiveMemberReader&) = delete;
    ArchiveMemberReader& operator=(const ArchiveMemberReader&) = delete;

    /// Finds the member `entry` names, whose first `archiveLength` bytes are
    /// the archive's path on disk; false, with openFailure() saying why, when
    /// the archive cannot be read or holds no such member. With
    /// `archiveLength` the entry's whole length, the entry is a file
    /// compressed whole (ArchiveStream::Kind::Compressed), read decompressed
    /// as the search read it, or as it is where it proves no such file.
    bool open(const std::string& entry, std::size_t archiveLength);
    std::string openFailure() const { return m_failure; }

    /// The member's size where the archive tells it or the stream has been
    /// read to its end; until then as large as a size may be.
    std::int64_t size() const;
    /// Reads up to `count` bytes at `offset`, of which at most MostReadOn
    /// past what the stream had read: their number (fewer than `count` also
    /// at the member's end), 0 past the end, -1 when the archive fails.
    std::int64_t readAt(void* buffer, std::size_t count, std::int64_t offset) const;
    /// Reads `count` bytes on from where the last read ended, fewer only at
    /// the member's end.
    std::int64_t read(void* buffer, std::size_t count);

private:
    bool locate() const;
    std::int64_t pull(void* buffer, std::size_t count) const;

    std::string m_archive;  // the archive's path on disk
    std::string m_inside;   // the rest of the entry
    mutable std::string m_failure;
    mutable std::unique_ptr<FileReader> m_file;
    mutable std::vector<std::unique_ptr<ArchiveStream>> m_streams;  // outermost first
    mutable bool m_decompress = true;  // a compressed member is read decompressed
    bool m_compressedFile = false;     // the entry is a compressed file itself
    mutable bool m_asItIs = false;     // ... that proved none: read from the file
    mutable std::int64_t m_size = -1;
    mutable std::int64_t m_position = 0;  // of the stream, in the member's data
    mutable std::string m_behind;         // the bytes just before m_position
    mutable bool m_ended = false;
    std::int64_t m_next = 0;  // where read() goes on
};
