#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ContentMatcher.h"
#include "LineAroundText.h"
#include "SearchEngine.h"

/// The first line of a file that holds a content search's text.
struct MatchLine {
    /// The line's number as the editor's status line counts lines (from 0,
    /// each part of a line the editor breaks counted), as the matching-lines
    /// window numbers it: the number of the part where the text begins.
    std::int64_t number = 0;
    /// The line as text (bytes that are not UTF-8 as U+FFFD), elided to about
    /// MatchLineFinder::LineChars characters around the text, with "…" where
    /// it was elided, without its line end.
    QString text;
};

/// Finds where a content search found its text in a file, for the result
/// list's tooltip: the file is read as the scan reads it, block by block
/// (never more than one block and the text's length held), and compared with
/// the same matcher and folding.
class MatchLineFinder {
public:
    static constexpr int LineChars = LineAroundTextChars;

    /// `text` as the search compares it (already folded for Ignore case),
    /// `fold` as the search folded the files' bytes.
    MatchLineFinder(const std::string& text, bool fold,
                    std::size_t blockSize = SearchEngine::DefaultBlockSize);

    /// Asked between two blocks: true ends the search, and nothing is found.
    using AbandonCheck = std::function<bool()>;

    /// The first line of the file `path` (absolute, or relative to the
    /// current directory) that holds the text; none when the file cannot be
    /// read or no longer holds the text, or when `abandon` said so. With
    /// `archiveLength`, `path` is a member's entry, the archive's path its
    /// first `archiveLength` bytes, and the member is read from the archive.
    std::optional<MatchLine> find(const std::string& path, const AbandonCheck& abandon = {},
                                  std::size_t archiveLength = 0) const;

private:
    template <class Source>
    std::optional<MatchLine> findIn(const Source& file, const AbandonCheck& abandon) const;

    ContentMatcher m_matcher;
    bool m_fold;
    std::size_t m_blockSize;
};
