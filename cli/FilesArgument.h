#pragma once

#include <string>

#include "FileField.h"

/// FILES as directory and pattern. An argument that names a directory as it
/// stands, with or without a trailing "/" and whatever "*", "?" or "[" its
/// name holds, is that directory with the pattern "*", as the window's
/// start-up reads a directory; any other is split as the File field is.
FileField readFilesArgument(const std::string& files);
