/*
 * Feeds libarchive from a file or from a caller's function and hands back the members one at a
 * time. Each open() first calls setUp(), which enables the decompressions and the one family of
 * formats that the kind names, then registers static callbacks that get the object back through
 * their `self` pointer. After a successful open(), next() moves to a member and read() delivers
 * that member's data, so the calls come in that order. The callbacks share m_buffer, and the file
 * callbacks also share m_position: a seek or skip only moves it, and the next read acts on it.
 * Failures leave their text in m_error, which error() falls back on when libarchive has none.
 */
#include "ArchiveStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "ArchiveLibraries.h"
#include "FileReader.h"

namespace {

// Loaded by setUp() before any other call is made.
const ArchiveCalls& lib() { return *archiveCalls(); }

// What one read callback hands libarchive: its own buffers come on top.
constexpr std::size_t ChunkBytes = 64 * 1024;
// An archive file up to this size is read once, whole: a zip is read by its
// central directory, a seek to each member, and a chunk read after each seek
// would read the small file again for every member.
constexpr std::int64_t WholeFileBytes = 256 * 1024;

bool endsWith(std::string_view name, std::string_view suffix) {
    // The strict comparison wants at least one character before the suffix, so a file named just
    // ".zip" does not match. Case counts: "A.ZIP" does not match either.
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

struct Suffix {
    std::string_view text;
    ArchiveStream::Kind kind;
};

// The compressed tars come before the compressions alone, which end them too.
constexpr std::array<Suffix, 29> Suffixes{{
    {".zip", ArchiveStream::Kind::Zip},        {".jar", ArchiveStream::Kind::Zip},
    {".war", ArchiveStream::Kind::Zip},        {".apk", ArchiveStream::Kind::Zip},
    {".odt", ArchiveStream::Kind::Zip},        {".ods", ArchiveStream::Kind::Zip},
    {".odp", ArchiveStream::Kind::Zip},        {".docx", ArchiveStream::Kind::Zip},
    {".xlsx", ArchiveStream::Kind::Zip},       {".pptx", ArchiveStream::Kind::Zip},
    {".epub", ArchiveStream::Kind::Zip},       {".tar", ArchiveStream::Kind::Tar},
    {".tgz", ArchiveStream::Kind::Tar},        {".tar.gz", ArchiveStream::Kind::Tar},
    {".tbz2", ArchiveStream::Kind::Tar},       {".tar.bz2", ArchiveStream::Kind::Tar},
    {".txz", ArchiveStream::Kind::Tar},        {".tar.xz", ArchiveStream::Kind::Tar},
    {".tar.zst", ArchiveStream::Kind::Tar},    {".tar.lz4", ArchiveStream::Kind::Tar},
    {".7z", ArchiveStream::Kind::SevenZip},    {".cpio", ArchiveStream::Kind::Cpio},
    {".iso", ArchiveStream::Kind::Iso},        {".rar", ArchiveStream::Kind::Rar},
    {".gz", ArchiveStream::Kind::Compressed},  {".bz2", ArchiveStream::Kind::Compressed},
    {".xz", ArchiveStream::Kind::Compressed},  {".zst", ArchiveStream::Kind::Compressed},
    {".lz4", ArchiveStream::Kind::Compressed},
}};

}  // namespace

ArchiveStream::Kind ArchiveStream::kindOf(std::string_view name) {
    for (const Suffix& suffix : Suffixes)
        if (endsWith(name, suffix.text)) return suffix.kind;
    return Kind::None;
}

ArchiveStream::ArchiveStream() = default;

ArchiveStream::~ArchiveStream() {
    // m_archive is set only once the library has loaded, so lib() can be used here. The buffer and
    // the stream function are destroyed after this body, so they still exist while libarchive
    // closes.
    if (m_archive) lib().archive_read_free(m_archive);
}

// The decompressions that libarchive does itself; one that it would hand to
// an outside program (ARCHIVE_WARN) is not wanted, and the stream not set up.
std::string_view ArchiveStream::memberPath(std::string_view path) {
    // Loops because prefixes can be mixed: ".//a/b" loses "./", then "/", and gives "a/b". "../a"
    // begins with neither and stays as it is, and "./" alone becomes empty.
    for (;;) {
        if (path.starts_with("./"))
            path.remove_prefix(2);
        else if (path.starts_with('/'))
            path.remove_prefix(1);
        else
            return path;
    }
}

// Resets neither m_started, m_position nor m_wholeRead and takes a new handle, so an object is
// opened once.
bool ArchiveStream::setUp(Kind kind) {
    m_kind = kind;
    // Without the library, what looks like an archive is searched as the
    // file it is, as one that libarchive refuses.
    if (!archiveCalls()) {
        m_error = "libarchive cannot be loaded";
        return false;
    }
    m_archive = lib().archive_read_new();
    if (!m_archive) throw std::bad_alloc();
    using Support = int (*)(archive*);
    // All of them are enabled for every kind, because libarchive recognises a compression by the
    // content: a .tgz that in fact holds xz data is still read as a tar.
    for (const Support filter :
         {lib().archive_read_support_filter_gzip, lib().archive_read_support_filter_bzip2,
          lib().archive_read_support_filter_xz, lib().archive_read_support_filter_lzma,
          lib().archive_read_support_filter_zstd, lib().archive_read_support_filter_lz4})
        if (filter(m_archive) != ARCHIVE_OK) {
            m_error = "a decompression would need an outside program";
            return false;
        }
    int rc = ARCHIVE_OK;
    switch (kind) {
        case Kind::Zip:
            rc = lib().archive_read_support_format_zip(m_archive);
            break;
        case Kind::Tar:
            rc = lib().archive_read_support_format_tar(m_archive);
            break;
        case Kind::SevenZip:
            rc = lib().archive_read_support_format_7zip(m_archive);
            break;
        case Kind::Cpio:
            rc = lib().archive_read_support_format_cpio(m_archive);
            break;
        case Kind::Iso:
            rc = lib().archive_read_support_format_iso9660(m_archive);
            break;
        case Kind::Rar:
            rc = lib().archive_read_support_format_rar(m_archive);
            // libarchive has separate readers for the older RAR format and for RAR 5, and the
            // suffix does not tell which one a file needs.
            if (rc == ARCHIVE_OK) rc = lib().archive_read_support_format_rar5(m_archive);
            break;
        case Kind::Compressed:
            rc = lib().archive_read_support_format_raw(m_archive);
            break;
        case Kind::None:
            rc = ARCHIVE_FATAL;
            break;
    }
    if (rc != ARCHIVE_OK) {
        m_error = error();
        return false;
    }
    return true;
}

bool ArchiveStream::open(const FileReader& file, Kind kind) {
    if (!setUp(kind)) return false;
    // The file, the buffer and the callbacks must be in place before archive_read_open1, which
    // already reads the first bytes to recognise the compression.
    m_file = &file;
    m_whole = file.size() <= WholeFileBytes;
    m_buffer.resize(m_whole ? static_cast<std::size_t>(file.size()) : ChunkBytes);
    lib().archive_read_set_read_callback(m_archive, &ArchiveStream::readFile);
    lib().archive_read_set_seek_callback(m_archive, &ArchiveStream::seekFile);
    lib().archive_read_set_skip_callback(m_archive, &ArchiveStream::skipFile);
    lib().archive_read_set_callback_data(m_archive, this);
    if (lib().archive_read_open1(m_archive) != ARCHIVE_OK) {
        m_error = error();
        return false;
    }
    return true;
}

bool ArchiveStream::open(ReadSome read, Kind kind) {
    if (!setUp(kind)) return false;
    m_read = std::move(read);
    m_buffer.resize(ChunkBytes);
    // Without seek and skip callbacks libarchive can only go forward, and passes over unwanted
    // data by reading it.
    lib().archive_read_set_read_callback(m_archive, &ArchiveStream::readStream);
    lib().archive_read_set_callback_data(m_archive, this);
    if (lib().archive_read_open1(m_archive) != ARCHIVE_OK) {
        m_error = error();
        return false;
    }
    return true;
}

long ArchiveStream::readFile(archive* a, void* self, const void** buffer) {
    auto& s = *static_cast<ArchiveStream*>(self);
    if (s.m_whole) {
        // Filled on the first read and kept. m_wholeRead stays -1 if a read fails, so a further
        // call would start again from the first byte.
        if (s.m_wholeRead < 0) {
            std::size_t got = 0;
            while (got < s.m_buffer.size()) {
                const std::int64_t n =
                    s.m_file->readAt(s.m_buffer.data() + got, s.m_buffer.size() - got,
                                     static_cast<std::int64_t>(got));
                if (n < 0) {
                    lib().archive_set_error(a, errno, "read error");
                    return -1;
                }
                if (n == 0) break;  // it shrank: what is there is the archive
                got += static_cast<std::size_t>(n);
            }
            s.m_wholeRead = static_cast<std::int64_t>(got);
        }
        // Hands over everything from the position to the end without copying. With 1000 bytes read
        // and the position at 900, it gives 100 bytes and moves to 1000; the next call gives 0,
        // the end. A position of 1200 is cut back to 1000, so the pointer never leaves the buffer.
        const std::int64_t from = std::min(s.m_position, s.m_wholeRead);
        *buffer = s.m_buffer.data() + from;
        s.m_position = s.m_wholeRead;
        return static_cast<long>(s.m_wholeRead - from);
    }
    const std::int64_t n = s.m_file->readAt(s.m_buffer.data(), s.m_buffer.size(), s.m_position);
    if (n < 0) {
        lib().archive_set_error(a, errno, "read error");
        return -1;
    }
    s.m_position += n;
    *buffer = s.m_buffer.data();
    return static_cast<long>(n);
}

std::int64_t ArchiveStream::seekFile(archive*, void* self, std::int64_t offset, int whence) {
    auto& s = *static_cast<ArchiveStream*>(self);
    // SEEK_SET needs no change to the offset. An offset of -22 from the end of a 1000-byte file
    // gives 978; a result before the start is refused and the position kept.
    std::int64_t to = offset;
    if (whence == SEEK_CUR) to += s.m_position;
    if (whence == SEEK_END) to += s.m_file->size();
    if (to < 0) return ARCHIVE_FATAL;
    s.m_position = to;
    return to;
}

std::int64_t ArchiveStream::skipFile(archive*, void* self, std::int64_t request) {
    auto& s = *static_cast<ArchiveStream*>(self);
    if (request < 0) return 0;
    // Counts the whole request as skipped without looking at the file's size; the next read finds
    // out whether anything is there.
    s.m_position += request;
    return request;
}

long ArchiveStream::readStream(archive* a, void* self, const void** buffer) {
    auto& s = *static_cast<ArchiveStream*>(self);
    const std::int64_t n = s.m_read(s.m_buffer.data(), s.m_buffer.size());
    if (n < 0) {
        // The stream function reports failure only as a negative number, so a general EIO stands
        // in for the cause.
        lib().archive_set_error(a, EIO, "the archive holding it could not be read");
        return -1;
    }
    *buffer = s.m_buffer.data();
    return static_cast<long>(n);
}

// The first header tells a file that is no such archive (no format took it,
// or for a compressed file, no decompression did) from a damaged one.
ArchiveStream::Next ArchiveStream::next(Member& member) {
    archive_entry* entry = nullptr;
    const bool first = !m_started;
    m_started = true;
    const int rc = lib().archive_read_next_header(m_archive, &entry);
    if (rc == ARCHIVE_EOF) return Next::End;
    // ARCHIVE_WARN still comes with a usable entry, so the member is delivered.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
        if (first && lib().archive_format(m_archive) == 0) return Next::Refused;
        m_error = error();
        return Next::Fault;
    }
    // The raw format accepts any bytes, so a plain text named "notes.gz" gets this far. The count
    // includes the unfiltered source itself: 1 means nothing was decompressed, a real gzip file
    // gives 2.
    if (first && m_kind == Kind::Compressed && lib().archive_filter_count(m_archive) <= 1)
        return Next::Refused;
    const char* path = lib().archive_entry_pathname(entry);
    // The entry belongs to libarchive and is reused for the next header, so the name is copied.
    // Every field of `member` is set here, so callers can pass the same one each time.
    member.path = path ? path : "";
    const mode_t type = lib().archive_entry_filetype(entry);
    member.regular = type == AE_IFREG;
    member.directory = type == AE_IFDIR;
    member.hasTime = lib().archive_entry_mtime_is_set(entry) != 0;
    member.time = member.hasTime ? lib().archive_entry_mtime(entry) : 0;
    member.hasSize = lib().archive_entry_size_is_set(entry) != 0;
    member.size = member.hasSize ? lib().archive_entry_size(entry) : -1;
    return Next::Member;
}

std::int64_t ArchiveStream::read(void* buffer, std::size_t count) {
    // Any negative result counts as a fault, warnings included. The text is saved at once, for
    // error() to fall back on.
    const la_ssize_t n = lib().archive_read_data(m_archive, buffer, count);
    if (n < 0) {
        m_error = error();
        return -1;
    }
    return n;
}

std::string ArchiveStream::error() const {
    // With no archive handle, as when the library did not load, only m_error can tell the reason.
    const char* text = m_archive ? lib().archive_error_string(m_archive) : nullptr;
    if (text && *text) return text;
    return m_error.empty() ? std::string("the archive could not be read") : m_error;
}
