#pragma once

#include <cstdint>

struct stat;

/// A directory's change time as it was when the directory was opened, just
/// before its entries were listed, where by then it had not changed for a
/// while; and how far the wall clock was from the boot-time clock. While its
/// change time stays so, no entry of it has been added, linked, renamed or
/// removed since the listing: each name still holds what the listing found.
struct DirectoryChange {
    std::int64_t changed = 0;  // nanoseconds since the epoch; 0: too recent to tell, or unknown
    std::int64_t clockOffset = 0;
};

/// Taken from the directory's stat when it is opened.
DirectoryChange directoryChangeAtOpen(const struct stat& st);

/// Whether the directory `fd` has had no entry changed since `before` was
/// taken. False where that cannot be told.
bool directoryUnchangedSince(int fd, const DirectoryChange& before);
