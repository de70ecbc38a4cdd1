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
///
/// With `foldLetters`, the letters a-z match either case, in bracket
/// expressions and their ranges too, as the text's folding does; every other
/// byte of a name, UTF-8 or not, is matched exactly as without it.
class NamePattern {
public:
    explicit NamePattern(std::string pattern, bool foldLetters = false);

    bool matches(std::string_view name) const;
    /// True when the pattern has no special character: it names one entry
    /// (one spelling of it, where letters are folded).
    bool isLiteral() const { return m_kind == Kind::Literal; }
    const std::string& text() const { return m_pattern; }

private:
    enum class Kind { Literal, Everything, Stars, Full };
    Kind m_kind;
    bool m_fold;
    std::string m_pattern;
    // What is matched: the pattern, its letters in lower case where folded
    // (Literal, Stars), or spelled out for fnmatch (Full).
    std::string m_matched;
};
