#include "NamePattern.h"

#include <fnmatch.h>

#include <algorithm>

namespace {

inline char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char otherCase(char c) { return static_cast<char>(c ^ 0x20); }

// Literal text and '*' only; backtracks to the last star, linear in practice.
// `Fold`: the pattern's letters are in lower case already, the name's are
// lowered as they are compared.
template <bool Fold>
bool starMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == (Fold ? lowered(name[n]) : name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool foldedEqual(std::string_view lowerPattern, std::string_view name) {
    if (lowerPattern.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lowered(name[i]) != lowerPattern[i]) return false;
    return true;
}

// One character of a bracket expression: its bytes (an escape or a UTF-8
// sequence whole) and, for ranges, where it stands among ASCII (any
// multibyte character comes after all of them).
struct BracketChar {
    std::string_view text;
    int order;
};

BracketChar bracketChar(std::string_view p, std::size_t& i) {
    const std::size_t start = i;
    if (p[i] == '\\' && i + 1 < p.size()) ++i;
    const auto lead = static_cast<unsigned char>(p[i]);
    ++i;
    if (lead >= 0x80)
        while (i < p.size() && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) ++i;
    return {p.substr(start, i - start), lead >= 0x80 ? 0x100 : lead};
}

// The letters of [lo, hi] within [from, to], in the other case, as a
// bracket's member ("A-C", "B"); empty where there are none.
std::string otherCaseRange(int lo, int hi, char from, char to) {
    const int l = std::max(lo, static_cast<int>(from)), h = std::min(hi, static_cast<int>(to));
    if (l > h) return {};
    std::string range(1, otherCase(static_cast<char>(l)));
    if (h > l) {
        range += '-';
        range += otherCase(static_cast<char>(h));
    }
    return range;
}

// The end of the bracket expression opening at `open` (the index of its
// ']'), as fnmatch reads one, or npos where it is not closed.
std::size_t bracketEnd(std::string_view p, std::size_t open) {
    std::size_t i = open + 1;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
    if (i < p.size() && p[i] == ']') ++i;
    while (i < p.size() && p[i] != ']') {
        if (p[i] == '[' && i + 1 < p.size() &&
            (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
            const char kind = p[i + 1];
            const std::size_t close = p.find(std::string{kind, ']'}, i + 2);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close + 2;
        } else if (p[i] == '\\' && i + 1 < p.size()) {
            i += 2;
        } else {
            ++i;
        }
    }
    return i < p.size() ? i : std::string_view::npos;
}

// The bracket expression p[open..end] with each letter, and each range's
// letters, joined by the other case.
std::string foldedBracket(std::string_view p, std::size_t open, std::size_t end) {
    std::string out = "[";
    std::size_t i = open + 1;
    if (p[i] == '!' || p[i] == '^') out += p[i++];
    bool first = true;
    while (i < end) {
        if (p[i] == '[' && (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
            const std::size_t close = p.find(std::string{p[i + 1], ']'}, i + 2) + 2;
            out.append(p.substr(i, close - i));
            i = close;
            first = false;
            continue;
        }
        const BracketChar lo = bracketChar(p, i);
        // A '-' between two characters makes a range; first or last it is itself.
        if (!(first && lo.text == "]") && i + 1 < end && p[i] == '-') {
            ++i;
            const BracketChar hi = bracketChar(p, i);
            out.append(lo.text);
            out += '-';
            out.append(hi.text);
            out += otherCaseRange(lo.order, hi.order, 'a', 'z');
            out += otherCaseRange(lo.order, hi.order, 'A', 'Z');
        } else {
            out.append(lo.text);
            const char c = lo.text.back();
            if (lo.text.size() <= 2 && isLetter(c)) out += otherCase(c);
        }
        first = false;
    }
    return out + ']';
}

// The pattern for fnmatch with a-z folded: each letter a bracket of both
// cases, each bracket expression joined by its letters' other case.
std::string foldedForFnmatch(std::string_view p) {
    std::string out;
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char next = p[i + 1];
            if (isLetter(next))
                out += std::string{'[', next, otherCase(next), ']'};
            else
                out += std::string{'\\', next};
            i += 2;
        } else if (c == '[') {
            const std::size_t end = bracketEnd(p, i);
            if (end == std::string_view::npos) {
                out += "\\[";  // a '[' never closed is itself
                ++i;
            } else {
                out += foldedBracket(p, i, end);
                i = end + 1;
            }
        } else if (isLetter(c)) {
            out += std::string{'[', c, otherCase(c), ']'};
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

NamePattern::NamePattern(std::string pattern, bool foldLetters)
    : m_fold(foldLetters), m_pattern(std::move(pattern)) {
    bool stars = false, other = false, letters = false;
    for (const char c : m_pattern) {
        if (c == '*')
            stars = true;
        else if (c == '?' || c == '[' || c == '\\' || static_cast<unsigned char>(c) >= 0x80)
            other = true;
        else if (isLetter(c))
            letters = true;
    }
    // Without a letter there is nothing to fold.
    m_fold = m_fold && (letters || other);
    if (other)
        m_kind = Kind::Full;
    else if (!stars)
        m_kind = Kind::Literal;
    else if (m_pattern.find_first_not_of('*') == std::string::npos)
        m_kind = Kind::Everything;
    else
        m_kind = Kind::Stars;
    if (!m_fold) {
        m_matched = m_pattern;
    } else if (m_kind == Kind::Full) {
        m_matched = foldedForFnmatch(m_pattern);
    } else {
        m_matched = m_pattern;
        for (char& c : m_matched) c = lowered(c);
    }
}

bool NamePattern::matches(std::string_view name) const {
    switch (m_kind) {
        case Kind::Literal:
            return m_fold ? foldedEqual(m_matched, name) : name == m_matched;
        case Kind::Everything:
            return true;
        case Kind::Stars:
            return m_fold ? starMatch<true>(m_matched, name) : starMatch<false>(m_matched, name);
        case Kind::Full:
            break;
    }
    // Names come NUL-terminated from the directory listing.
    return ::fnmatch(m_matched.c_str(), name.data(), 0) == 0;
}
