#pragma once

#include <cstddef>
#include <cstdint>

#include "EditorLineRules.h"

/// Counts a file's lines as the built-in editor counts them, fed the file's
/// bytes in order: by the editor's own line rules (EditorLineRules), the
/// bytes decoded as the toolkit decodes UTF-8, a byte of an invalid sequence
/// one U+FFFD each, a byte-order mark at the start none.
/// The counting ends once `maxLines` lines are complete, as the editor's
/// text does.
class EditorLineCounter {
public:
    EditorLineCounter(int maxLineLength, std::int64_t maxLines);

    /// Feeds data[from, to), the bytes at file offsets base + from on; with
    /// `untilLineEnd`, stops after the byte that ends a line. Returns where
    /// it stopped (`to`, or earlier when the lines are complete).
    std::size_t feed(const unsigned char* data, std::size_t from, std::size_t to, std::int64_t base,
                     bool untilLineEnd);
    /// The byte that follows what was fed is `next`: a lone CR or an
    /// incomplete sequence that it decides is settled now, as feeding it
    /// would.
    void settleBefore(unsigned char next);
    /// The end of the file: what is pending is settled.
    void finish();

    /// The line in which the character that begins at the next byte falls.
    std::int64_t lineOfNext() const;
    /// Counts the lines of the file (not the broken parts) ended so far.
    std::int64_t fileLines() const { return m_fileLines; }
    /// The file offset at which the current line of the file began.
    std::int64_t lineStart() const { return m_lineStart; }
    /// Whether the last feed stopped at a line end.
    bool stoppedAtLineEnd() const { return m_stoppedAtLineEnd; }
    /// `maxLines` lines are complete; pastLimit(): the text goes on after them.
    bool full() const { return m_full; }
    bool pastLimit() const { return m_pastLimit; }
    /// The file offset of the next byte to be fed.
    std::int64_t offset() const { return m_offset; }

private:
    void take(unsigned char b);
    void character(char32_t c, std::int64_t start, std::int64_t end);
    void lineEnd(std::int64_t next);
    void flushPartial();

    EditorLineRules m_rules;
    std::int64_t m_maxLines;
    std::int64_t m_lines = 0;      // lines complete: the current one's number
    std::int64_t m_fileLines = 0;  // line ends seen
    std::int64_t m_lineStart = 0;
    bool m_full = false;
    bool m_pastLimit = false;
    bool m_stoppedAtLineEnd = false;
    bool m_lineEnded = false;  // by the character just given
    // An incomplete UTF-8 sequence: bytes taken, bytes still needed, the
    // range the next byte must fall in, the code point so far.
    int m_have = 0;
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    char32_t m_code = 0;
    std::int64_t m_sequenceStart = 0;
    std::int64_t m_offset = 0;  // file offset of the next byte
};
