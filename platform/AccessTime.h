#pragma once

#include <sys/types.h>

/// Leaving access times alone, so that a search leaves no trace: the system
/// lets a process ask for that (O_NOATIME) on the files and directories its
/// user owns, and on every one with CAP_FOWNER. Used by the platform's opens.
namespace accesstime {

/// O_NOATIME when `ask` is true and the system knows the flag, else 0.
int openFlag(bool ask);

/// Whether this process may keep the access time of any file (CAP_FOWNER).
bool mayKeepAny();

/// After an open that did not ask: asks on the open descriptor, once the
/// file turns out to be the user's own, before anything is read. F_SETFL
/// replaces the file status flags, so `statusFlags` are those the open had.
void keepOnOpenFile(int fd, int statusFlags, uid_t owner, uid_t user);

}  // namespace accesstime
