#pragma once

#include <string>

/// Whether `path` names a directory (through links, as a path does) exactly
/// as it is written: "*", "?" and "[" are characters of names here. No
/// length limits the path (see openByPath).
bool isDirectoryPath(const std::string& path);
