#pragma once

#include <cerrno>

/// Whether an open or a look at an entry the walk listed failed (`error`, its
/// errno) because there is nothing to look at: the entry is gone, has become
/// a link (which the walk does not follow into a directory) or no longer a
/// directory, or is a link that leads nowhere (dangling, or a loop), which
/// stands as an empty file. Not what the search could not look at, which is
/// said (SearchListener::notSearched()): `find` and `grep` name vanished entries
/// too, but a busy tree (/proc, /tmp) would then end every search as trouble
/// for entries that were simply no longer there.
inline bool entryGone(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }
