#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileReader;
struct archive;

/// An archive or a compressed file read with libarchive, member by member,
/// as a stream: nothing is extracted, nothing written, no outside program
/// run, and a member's name is only text. Which formats are read follows
/// the name's suffix alone (kindOf()); a file of another kind is refused.
class ArchiveStream {
public:
    enum class Kind { None, Zip, Tar, SevenZip, Cpio, Iso, Rar, Compressed };

    /// The text between an archive and a member in an entry: the archive is
    /// a regular file, in which nothing can lie, so no such entry names a
    /// file on disk, and the walk never writes two '/' in a row itself.
    static constexpr std::string_view MemberSeparator = "//";
    /// An archive in an archive in an archive is read; one deeper only as
    /// the bytes it is.
    static constexpr int MostDepth = 3;

    /// What the suffix of `name` makes of it: None for a name without one
    /// of the known suffixes (such a file is never opened as an archive).
    /// Compressed: one file compressed whole (.gz .bz2 .xz .zst .lz4).
    static Kind kindOf(std::string_view name);
    /// A member's path without the "./" and '/' it may begin with, as the
    /// search takes it.
    static std::string_view memberPath(std::string_view path);

    /// Reads up to `count` bytes of the stream an archive is read from:
    /// their number, 0 at its end, -1 when the read failed.
    using ReadSome = std::function<std::int64_t(void* buffer, std::size_t count)>;

    ArchiveStream();
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    /// Reads the archive `file` holds, which outlives this (a zip is read
    /// by its central directory: the file may be sought in). False where
    /// libarchive cannot be set up for it (error() says why).
    bool open(const FileReader& file, Kind kind);
    /// Reads the archive a stream delivers (a member of another archive).
    bool open(ReadSome read, Kind kind);

    struct Member {
        std::string path;  // as the archive names it, bytes as they are
        bool regular = false;
        bool directory = false;
        bool hasTime = false;
        std::time_t time = 0;    // its last write, where the archive keeps one
        bool hasSize = false;    // the archive's header gives its size ...
        std::int64_t size = -1;  // ... this one; -1 where it does not
    };
    /// Refused: the first header shows no archive of the kind (nor, for a
    /// compressed file, any compression); Fault: the archive is damaged,
    /// or uses what cannot be read (error() says what).
    enum class Next { Member, End, Refused, Fault };
    Next next(Member& member);

    /// Reads the current member's data: the number of bytes, 0 at its end,
    /// -1 on a fault (error()).
    std::int64_t read(void* buffer, std::size_t count);

    /// libarchive's message on the last fault.
    std::string error() const;

private:
    bool setUp(Kind kind);
    static long readFile(archive*, void* self, const void** buffer);
    static std::int64_t seekFile(archive*, void* self, std::int64_t offset, int whence);
    static std::int64_t skipFile(archive*, void* self, std::int64_t request);
    static long readStream(archive*, void* self, const void** buffer);

    archive* m_archive = nullptr;
    Kind m_kind = Kind::None;
    bool m_started = false;
    const FileReader* m_file = nullptr;
    std::int64_t m_position = 0;
    ReadSome m_read;
    std::vector<unsigned char> m_buffer;  // what the last read callback handed over
    bool m_whole = false;                 // m_buffer holds the whole file, once read
    std::int64_t m_wholeRead = -1;        // its bytes read, once they are
    std::string m_error;
};
