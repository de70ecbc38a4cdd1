/*
 * Separates directory from name pattern in a field's text, and folds ASCII case byte by byte.
 */
#include "FileField.h"

FileField splitFileField(const std::string& text) {
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) return {std::string(), text};
    // "src/" gives root "src/" and an empty mask.
    return {text.substr(0, slash + 1), text.substr(slash + 1)};
}

std::string foldAsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return text;
}
