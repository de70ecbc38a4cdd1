#pragma once

#include <cstdint>

/// How much of a file the built-in editor shows: the lines of a file are
/// numbered as the editor numbers them only within these, and the editor
/// loads no more than these.
struct EditorTextLimits {
    std::int64_t maxBytes = std::int64_t{128} << 20;
    int maxLines = 2'000'000;
    int maxLineLength = 4096;  // characters (code points); a longer line is broken
};
