#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <libdeflate.h>

// libarchive and libdeflate are loaded at the first search in archives, not
// with the program: libarchive brings a dozen libraries more (ICU through
// libxml2, OpenSSL, the compressions), whose loading and relocation cost
// every start of ferrit-find about 0.7 ms, a tenth of a short search, for an
// option that is off at start-up.

#define FERRIT_ARCHIVE_CALLS(CALL)            \
    CALL(archive_entry_filetype)              \
    CALL(archive_entry_mtime)                 \
    CALL(archive_entry_mtime_is_set)          \
    CALL(archive_entry_pathname)              \
    CALL(archive_entry_size)                  \
    CALL(archive_entry_size_is_set)           \
    CALL(archive_error_string)                \
    CALL(archive_filter_count)                \
    CALL(archive_format)                      \
    CALL(archive_read_data)                   \
    CALL(archive_read_free)                   \
    CALL(archive_read_new)                    \
    CALL(archive_read_next_header)            \
    CALL(archive_read_open1)                  \
    CALL(archive_read_set_callback_data)      \
    CALL(archive_read_set_read_callback)      \
    CALL(archive_read_set_seek_callback)      \
    CALL(archive_read_set_skip_callback)      \
    CALL(archive_read_support_filter_bzip2)   \
    CALL(archive_read_support_filter_gzip)    \
    CALL(archive_read_support_filter_lz4)     \
    CALL(archive_read_support_filter_lzma)    \
    CALL(archive_read_support_filter_xz)      \
    CALL(archive_read_support_filter_zstd)    \
    CALL(archive_read_support_format_7zip)    \
    CALL(archive_read_support_format_cpio)    \
    CALL(archive_read_support_format_iso9660) \
    CALL(archive_read_support_format_rar)     \
    CALL(archive_read_support_format_rar5)    \
    CALL(archive_read_support_format_raw)     \
    CALL(archive_read_support_format_tar)     \
    CALL(archive_read_support_format_zip)     \
    CALL(archive_set_error)

#define FERRIT_DEFLATE_CALLS(CALL)      \
    CALL(libdeflate_alloc_decompressor) \
    CALL(libdeflate_free_decompressor)  \
    CALL(libdeflate_gzip_decompress_ex)

#define FERRIT_LIBRARY_CALL(name) decltype(&::name) name = nullptr;

/// libarchive's calls, loaded at the first use; null where the library
/// cannot be loaded (or lacks one of them).
struct ArchiveCalls {
    FERRIT_ARCHIVE_CALLS(FERRIT_LIBRARY_CALL)
};
const ArchiveCalls* archiveCalls();

/// libdeflate's, the same way.
struct DeflateCalls {
    FERRIT_DEFLATE_CALLS(FERRIT_LIBRARY_CALL)
};
const DeflateCalls* deflateCalls();

#undef FERRIT_LIBRARY_CALL
