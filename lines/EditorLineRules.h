#pragma once

#include <cstddef>
#include <string>

/// Where the built-in editor ends and breaks its lines, a character (code
/// point) at a time: a line ends at LF, CR LF, a lone CR, U+2029, U+FDD0 or
/// U+FDD1, and a line longer than `maxLineLength` characters is broken into
/// lines of that length. Both the editor's loading and the engine's line
/// counting go by these, so that a line has one number.
class EditorLineRules {
public:
    explicit EditorLineRules(int maxLineLength) : m_maxLineLength(maxLineLength) {}

    /// What one character does to the lines.
    struct Step {
        bool endedBefore = false;   // a CR before it ended its line (it was no CR LF)
        bool breaksBefore = false;  // it begins the next part of a line too long
        bool endsLine = false;      // it ends its line (the LF of a CR LF too)
    };

    Step next(char32_t c) {
        Step step;
        if (m_returnHeld) {
            m_returnHeld = false;
            m_chars = 0;
            if (c == U'\n') {
                step.endsLine = true;
                return step;
            }
            step.endedBefore = true;
        }
        switch (c) {
            case U'\r':
                m_returnHeld = true;  // a line end, with the LF if one follows
                return step;
            case U'\n':
            case 0x2029:
            case 0xFDD0:
            case 0xFDD1:
                m_chars = 0;
                step.endsLine = true;
                return step;
            default:
                break;
        }
        if (m_chars >= m_maxLineLength) {
            step.breaksBefore = true;
            m_chars = 0;
        }
        ++m_chars;
        return step;
    }

    /// next(c) for a character that surely ends no line, breaks none and
    /// follows no CR, and so needs no Step: false for any other, which
    /// next() then takes. A text's most characters go this way.
    bool takePlain(char32_t c) {
        // All but LF, CR, U+2029 (and U+2028 with it), U+FDD0, U+FDD1 and
        // the halves of a surrogate pair (the UTF-16 loading counts a pair once).
        const bool plain =
            c < 0x2028 ? c != U'\n' && c != U'\r'
                       : c > 0x2029 && (c < 0xD800 || c > 0xFDD1 || (c > 0xDFFF && c < 0xFDD0));
        if (!plain || m_returnHeld || m_chars >= m_maxLineLength) return false;
        ++m_chars;
        return true;
    }

    /// A CR whose line end waits for the next character.
    bool returnHeld() const { return m_returnHeld; }
    /// The next character is no LF (or there is none): the CR held ended its line.
    bool settleReturn() {
        if (!m_returnHeld) return false;
        m_returnHeld = false;
        m_chars = 0;
        return true;
    }

    /// Whether `count` more characters that end no line leave it unbroken.
    bool roomFor(int count) const { return m_chars + count <= m_maxLineLength; }
    /// Takes `count` such characters, for which roomFor() said yes.
    void take(int count) { m_chars += count; }
    /// The next character would begin the next part of a broken line.
    bool full() const { return m_chars >= m_maxLineLength; }

private:
    int m_maxLineLength;
    int m_chars = 0;
    bool m_returnHeld = false;
};

/// Where the line that goes on at `from` of the UTF-8 bytes `piece` ends: at
/// CR, LF, U+2029, U+FDD0 or U+FDD1, as the editor ends lines; npos where
/// none does.
inline std::size_t lineEndIn(const std::string& piece, std::size_t from) {
    for (std::size_t at = from; at < piece.size(); ++at) {
        const char c = piece[at];
        if (c == '\n' || c == '\r') return at;
        if (c == '\xE2' && piece.compare(at, 3, "\xE2\x80\xA9") == 0) return at;
        if (c == '\xEF' && (piece.compare(at, 3, "\xEF\xB7\x90") == 0 ||
                            piece.compare(at, 3, "\xEF\xB7\x91") == 0))
            return at;
    }
    return std::string::npos;
}
