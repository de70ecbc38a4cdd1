#pragma once

#include <string>

/// Starts `program` as a process of its own, with `argument` as its one
/// argument: both go to the system as the exact bytes given, so a file name
/// that is not valid UTF-8 reaches the program under its real name. No shell
/// is involved and nothing is quoted, split or expanded. A name without "/"
/// is looked up in PATH. The program is not waited for; it is not a child of
/// this process and outlives it. False when it could not be started (no such
/// program, not executable, no process to be had).
bool startDetached(const std::string& program, const std::string& argument);

/// The argument that names the file `path` to a program: `path` itself, or,
/// where it starts with "-" (a relative search names its results as typed),
/// "./" and `path`: the same file, never taken for an option.
std::string fileArgument(const std::string& path);
