#pragma once

#include <string>
#include <string_view>

/// A file-name pattern as fnmatch(3) without flags reads it: "*", "?" and
/// bracket expressions, letter case significant, a leading dot matched like
/// any other character.
///
/// Most patterns are literal text and stars ("*", "*.txt", "data*"); those
/// are matched here byte by byte, which gives fnmatch's answer in every
/// locale (no byte of a UTF-8 sequence is ASCII) at a fraction of its cost in
/// a UTF-8 locale, where fnmatch converts every name to wide characters.
class NamePattern {
public:
    explicit NamePattern(std::string pattern);

    bool matches(std::string_view name) const;
    /// True when the pattern has no special character: it names one entry.
    bool isLiteral() const { return m_kind == Kind::Literal; }
    const std::string& text() const { return m_pattern; }

private:
    enum class Kind { Literal, Everything, Stars, Full };
    Kind m_kind;
    std::string m_pattern;
};
