#include "EditorLineCounter.h"

#include <cstring>

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

// Whether any byte of `word` is `byte`.
constexpr bool holds(std::uint64_t word, unsigned char byte) {
    const std::uint64_t v = word ^ (Ones * byte);
    return ((v - Ones) & ~v & Highs) != 0;
}

}  // namespace

EditorLineCounter::EditorLineCounter(int maxLineLength, std::int64_t maxLines)
    : m_rules(maxLineLength), m_maxLines(maxLines) {}

std::int64_t EditorLineCounter::lineOfNext() const { return m_lines + (m_rules.full() ? 1 : 0); }

void EditorLineCounter::lineEnd(std::int64_t next) {
    ++m_lines;
    ++m_fileLines;
    m_lineStart = next;
    m_lineEnded = true;
    if (m_lines == m_maxLines) m_full = true;
}

// One character of the text, from file offset `start` to `end`.
void EditorLineCounter::character(char32_t c, std::int64_t start, std::int64_t end) {
    if (c == 0xFEFF && start == 0) return;  // the decoding drops a byte-order mark at the start
    const EditorLineRules::Step step = m_rules.next(c);
    if (step.endedBefore) {
        lineEnd(start);
        if (m_full) {
            m_pastLimit = true;  // this character follows the last line
            return;
        }
    }
    if (step.endsLine) {
        lineEnd(end);
        return;
    }
    if (step.breaksBefore && ++m_lines == m_maxLines) m_full = m_pastLimit = true;
}

// Each byte of a sequence that did not complete stands for one U+FFFD.
void EditorLineCounter::flushPartial() {
    const int bytes = m_have;
    m_have = m_need = 0;
    m_low = 0x80;
    m_high = 0xBF;
    for (int k = 0; k < bytes && !m_full; ++k)
        character(0xFFFD, m_sequenceStart + k, m_sequenceStart + k + 1);
}

void EditorLineCounter::take(unsigned char b) {
    const std::int64_t at = m_offset++;
    if (m_need > 0) {
        if (b >= m_low && b <= m_high) {
            m_code = (m_code << 6) | (b & 0x3F);
            ++m_have;
            m_low = 0x80;
            m_high = 0xBF;
            if (--m_need == 0) {
                m_have = 0;
                character(m_code, m_sequenceStart, at + 1);
            }
            return;
        }
        flushPartial();
        if (m_full) return;
    }
    if (b < 0x80) {
        character(b, at, at + 1);
        return;
    }
    m_sequenceStart = at;
    m_have = 1;
    if (b >= 0xC2 && b <= 0xDF) {
        m_need = 1;
        m_code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        m_need = 2;
        m_code = b & 0x0F;
        if (b == 0xE0) m_low = 0xA0;   // no overlong forms
        if (b == 0xED) m_high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        m_need = 3;
        m_code = b & 0x07;
        if (b == 0xF0) m_low = 0x90;
        if (b == 0xF4) m_high = 0x8F;  // nothing past U+10FFFF
    } else {
        m_have = 0;
        character(0xFFFD, at, at + 1);
    }
}

std::size_t EditorLineCounter::feed(const unsigned char* data, std::size_t from, std::size_t to,
                                    std::int64_t base, bool untilLineEnd) {
    m_offset = base + static_cast<std::int64_t>(from);
    m_stoppedAtLineEnd = false;
    std::size_t i = from;
    while (i < to && !m_full) {
        // Runs of plain ASCII that end no line and break none, 8 bytes at once.
        while (m_need == 0 && !m_rules.returnHeld() && i + 8 <= to && m_rules.roomFor(8)) {
            std::uint64_t word;
            std::memcpy(&word, data + i, sizeof word);
            if ((word & Highs) != 0 || holds(word, '\n') || holds(word, '\r')) break;
            m_rules.take(8);
            i += 8;
            m_offset += 8;
        }
        if (i == to) break;
        m_lineEnded = false;
        take(data[i++]);
        if (untilLineEnd && m_lineEnded) {
            m_stoppedAtLineEnd = true;
            break;
        }
    }
    return i;
}

void EditorLineCounter::settleBefore(unsigned char next) {
    if (m_full) return;
    // A CR not followed by LF ends its line, and what follows begins the next.
    if (next != '\n' && m_rules.settleReturn()) {
        lineEnd(m_need > 0 ? m_sequenceStart : m_offset);
        if (m_full) {
            m_pastLimit = true;
            return;
        }
    }
    if (m_need > 0 && !(next >= m_low && next <= m_high)) flushPartial();
}

void EditorLineCounter::finish() {
    if (m_need > 0) flushPartial();
    if (!m_full && m_rules.settleReturn()) lineEnd(m_offset);
}
