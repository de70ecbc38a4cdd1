#pragma once

#include <sys/stat.h>

#include "DirEntry.h"

/// The entry `name` of the directory open as `directoryFd`, as the walk
/// takes it: a link to a file stands for its target, a dangling link for
/// itself with size 0. False when it is gone by now.
bool entryStatus(int directoryFd, const char* name, struct stat& out);

/// Stamp and size of the entry `entry` of the directory open as
/// `directoryFd`; false when it is gone by now.
bool entryDetails(int directoryFd, const DirEntry& entry, FileDetails& out);
