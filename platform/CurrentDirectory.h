#pragma once

#include <string>

/// The process's current directory as the kernel reports it (exact bytes),
/// or an empty string when it cannot be had (removed, or unreadable on the way up).
std::string currentDirectory();
