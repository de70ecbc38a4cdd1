/*
 * Sorts a pattern into one of four kinds when it is constructed, so that each later match goes
 * straight to the cheapest method that is right for it. The constructor's scan sets the kind, and
 * matches() only switches on it. Plain comparison, a constant answer and a byte-wise star matcher
 * come first; fnmatch takes the rest.
 */
#include "NamePattern.h"

#include <fnmatch.h>

namespace {

// Literal text and '*' only; backtracks to the last star, linear in practice.
bool starMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star swallows one more byte and matching resumes behind it:
            // "*ab" on "aab" fails at n = 1, restarts there with p = 1 and then succeeds.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

NamePattern::NamePattern(std::string pattern) : m_pattern(std::move(pattern)) {
    bool stars = false, other = false;
    for (const char c : m_pattern) {
        if (c == '*')
            stars = true;
        else if (c == '?' || c == '[' || c == '\\' || static_cast<unsigned char>(c) >= 0x80)
            other = true;
    }
    // Tested before the stars: "a*?" has both, and starMatch would take its '?' literally.
    if (other)
        m_kind = Kind::Full;
    else if (!stars)
        m_kind = Kind::Literal;
    else if (m_pattern.find_first_not_of('*') == std::string::npos)
        m_kind = Kind::Everything;
    else
        m_kind = Kind::Stars;
}

bool NamePattern::matches(std::string_view name) const {
    switch (m_kind) {
        case Kind::Literal:
            return name == m_pattern;
        case Kind::Everything:
            return true;
        case Kind::Stars:
            return starMatch(m_pattern, name);
        case Kind::Full:
            break;
    }
    // Names come NUL-terminated from the directory listing.
    return ::fnmatch(m_pattern.c_str(), name.data(), 0) == 0;
}
