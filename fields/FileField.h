#pragma once

#include <string>

/// The File field's text split at its last '/': the directory part with the
/// '/' (empty when there is none) and the file-name pattern after it.
struct FileField {
    std::string root;
    std::string mask;
};

FileField splitFileField(const std::string& text);

/// The text with the bytes a-z turned into A-Z and every other byte unchanged.
std::string foldAsciiUpper(std::string text);
