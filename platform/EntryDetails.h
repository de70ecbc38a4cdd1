#pragma once

#include "DirEntry.h"

/// Stamp and size of the entry `entry` of the directory open as
/// `directoryFd`; false when it is gone by now.
bool entryDetails(int directoryFd, const DirEntry& entry, FileDetails& out);
