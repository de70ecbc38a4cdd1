#pragma once

#include <string>

/// Whether `path` names a directory (through links, as a path does) exactly
/// as it is written: "*", "?" and "[" are characters of names here. No
/// length limits the path (see openByPath).
bool isDirectoryPath(const std::string& path);

/// 0 where isDirectoryPath(), else the errno that tells why not (ENOENT,
/// ENOTDIR, EACCES, ...).
int directoryPathError(const std::string& path);

/// Whether nothing at all is named `path` (not followed if it is a link): the
/// errno that says so (ENOENT, ENOTDIR), else 0, also when the path cannot
/// be looked up for another reason (no right to its directory).
int nothingNamed(const std::string& path);
