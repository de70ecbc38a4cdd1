#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ContentMatcher.h"
#include "EditorTextLimits.h"
#include "SearchEngine.h"

/// A line of a file that holds the text.
struct MatchingLine {
    /// The line's number as the editor's status line counts lines: from 0,
    /// each part of a line that the editor breaks counted as a line. It is
    /// the number of the part where the text begins.
    std::int64_t number = 0;
    /// The line's bytes around the text, the text whole (bytes as in the
    /// file: they need not be UTF-8), without the line end.
    std::string text;
    std::size_t textStart = 0;  // where the text found begins in `text`
    std::size_t textLength = 0;
    bool elidedBefore = false;  // the line goes on before `text`
    bool elidedAfter = false;   // ... and after it
};

/// What a reading of matching lines reports as it goes.
class MatchingLinesReceiver {
public:
    virtual ~MatchingLinesReceiver() = default;
    /// The next line that holds the text, in the file's order.
    virtual void receive(MatchingLine&& line) = 0;
    /// Asked after each block: true ends the reading.
    virtual bool blockRead() = 0;
};

struct MatchingLinesOutcome {
    enum class End { Done, Abandoned, CannotOpen, ReadFailed };
    End end = End::Done;
    std::string failure;         // CannotOpen: why, in the system's words
    bool pastByteLimit = false;  // the file goes on past the editor's bytes
    bool pastLineLimit = false;  // ... past its lines
    bool elided = false;         // a line was too long to give whole
};

/// Lists every line of a file that holds a content search's text, as the
/// built-in editor would number and show it. The file is read as the scan
/// reads it: block by block up to the size it had when opened (never more
/// than one block and the text's length held), each block compared together
/// with the last L - 1 bytes before it, with the search's own matcher and
/// folding. Lines are counted as the editor counts them: a line ends at LF,
/// CR LF, a lone CR, U+2029, U+FDD0 or U+FDD1, and a line of more than
/// maxLineLength characters (code points; bytes that are not UTF-8 one
/// U+FFFD each, as the editor decodes them) is broken into lines of that
/// length.
class MatchingLinesReader {
public:
    /// What a long line gives (MatchingLine::text): at most this many bytes,
    /// the text whole, from the line's start where the text lies close to it,
    /// else from BeforeBytes before the text.
    static constexpr std::int64_t DisplayBytes = 400;
    static constexpr std::int64_t BeforeBytes = 96;

    /// `text` as the search compares it (already folded for Ignore case),
    /// `fold` as the search folded the files' bytes.
    MatchingLinesReader(const std::string& text, bool fold, EditorTextLimits limits = {},
                        std::size_t blockSize = SearchEngine::DefaultBlockSize);

    /// Reads the file `path` (absolute, or relative to the current
    /// directory) and reports its matching lines to `receiver`. With
    /// `archiveLength`, `path` is a member's entry, the archive's path its
    /// first `archiveLength` bytes, and the member is read from the archive.
    MatchingLinesOutcome read(const std::string& path, MatchingLinesReceiver& receiver,
                              std::size_t archiveLength = 0) const;

private:
    template <class Source>
    MatchingLinesOutcome readFrom(const Source& file, std::int64_t size,
                                  MatchingLinesReceiver& receiver) const;

    ContentMatcher m_matcher;
    bool m_fold;
    EditorTextLimits m_limits;
    std::size_t m_blockSize;
};
