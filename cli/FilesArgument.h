#pragma once

#include <string>

#include "FileField.h"

/// FILES as directory and pattern. An argument that names a directory as it
/// stands, with or without a trailing "/" and whatever "*", "?" or "[" its
/// name holds, is that directory with the pattern "*", as the window's
/// start-up reads a directory; any other is split as the File field is.
FileField readFilesArgument(const std::string& files);

/// Why FILES, read as `parts`, names nothing to search: it ends in "/" and
/// names no directory; or it names one entry (no "*", "?", "[" or "\\" in
/// its last part, and no subdirectories to look in) that is not there, in a
/// directory that is, as `grep TEXT FILE` says. The errno that says so
/// (ENOENT, ENOTDIR, ...); else 0. A directory that is not there under a
/// pattern is the search's to say.
int missingFilesArgument(const std::string& files, const FileField& parts, bool recursion);
