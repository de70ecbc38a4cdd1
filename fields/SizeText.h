#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// A size as typed for a size limit: digits and an optional unit, letter
/// case ignored: b (bytes, the same as none), k, m, g, t (powers of 1000),
/// ki, mi, gi, ti (powers of 1024). "10k" is 10000 bytes, "2Mi" 2097152.
/// Nothing where the text is no such size or the size does not fit.
std::optional<std::int64_t> sizeFromText(std::string_view text);
