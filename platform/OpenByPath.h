#pragma once

#include <string>

/// openat(AT_FDCWD, path, flags) for a path of any length: one longer than
/// the system takes at once (PATH_MAX) is opened a piece at a time, each
/// piece relative to the directory the one before it reached, which resolves
/// it exactly as a single call would. -1 with errno on failure. An empty path
/// is the current directory.
int openByPath(const std::string& path, int flags);
