#pragma once

#include <string>

/// Whether `path` names a directory (through links, as a path does) exactly
/// as it is written: "*", "?" and "[" are characters of names here. A path
/// longer than the system takes in one call (PATH_MAX) is looked up a stretch
/// of whole names at a time, each relative to the directory before it.
bool isDirectoryPath(const std::string& path);
