#pragma once

#include <QtGlobal>
#include <optional>
#include <string_view>
#include <vector>

class LineWidthGauge;

/// A stretch of a long result line that is laid out on its own.
struct LinePiece {
    std::size_t from = 0;  // its bytes within the line
    std::size_t to = 0;
    qreal start = 0;  // its left edge, counted from the line's left end
    qreal width = 0;  // the gauge's width of it, never less than the drawn width
};

/// The pieces of a result line, laid out left to right, that meet the
/// stretch [from, to) of it, counted from the line's left end. None when the
/// line is to be laid out whole: when it is short, or when pieces laid out
/// one by one could look other than the whole line does.
///
/// Laying out a line shapes all of it, and a path in a deep tree can be
/// hundreds of kilobytes long, while the list shows a few hundred pixels of
/// it. A long line is cut after a slash every kilobyte or so, always at the
/// same places, and each piece is placed at the gauge's width of what comes
/// before it; only the pieces in sight are laid out. Cuts change nothing the
/// bidirectional algorithm does where every character runs left to right,
/// and lines with other characters are laid out whole.
std::optional<std::vector<LinePiece>> linePiecesInSight(std::string_view line,
                                                        LineWidthGauge& gauge, qreal from,
                                                        qreal to);

/// Whether, after `c`, what comes before it no longer lies wholly left to
/// right, whatever follows: right-to-left letters and Arabic digits,
/// explicit embeddings and paragraph ends.
bool turnsDirection(char32_t c);
