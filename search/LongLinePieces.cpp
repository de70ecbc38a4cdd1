#include "LongLinePieces.h"

#include <QChar>
#include <array>

#include "LineWidthGauge.h"

namespace {

// A line the system could take as one path is laid out whole, as always.
constexpr std::size_t WholeLineBytes = 4096;
constexpr std::size_t PieceBytes = 1024;

// What a character does to the bidirectional algorithm, as far as cutting
// a line goes.
enum class Bidi : unsigned char {
    Left,        // strong left to right
    Number,      // a European digit
    Terminator,  // currency and percent signs, which join a number beside them
    Mark,        // a combining mark, which takes the class of the character before it
    Neutral,
    Mirrored,  // brackets and the like: the algorithm pairs them
    Breaking,  // right to left, Arabic digits, explicit embeddings, paragraph ends
};

Bidi classify(char32_t c) {
    switch (QChar::direction(c)) {
        case QChar::DirL:
            return Bidi::Left;
        case QChar::DirEN:
            return Bidi::Number;
        case QChar::DirET:
            return Bidi::Terminator;
        case QChar::DirNSM:
            return Bidi::Mark;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
        case QChar::DirB:
            return Bidi::Breaking;
        default:
            return QChar::mirroredChar(c) != c ? Bidi::Mirrored : Bidi::Neutral;
    }
}

// The character at `at`, moving `at` past it. A byte that begins no valid
// sequence stands for U+FFFD, as in the list's decoding.
}  // namespace

bool turnsDirection(char32_t c) { return classify(c) == Bidi::Breaking; }

namespace {

char32_t decodeAt(std::string_view s, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0x80) return s[at++];
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
    }
    if (length == 0 || at + length > s.size()) {
        ++at;
        return 0xfffd;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xc0) != 0x80) {
            ++at;
            return 0xfffd;
        }
        c = (c << 6) | (next & 0x3f);
    }
    if ((length == 3 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) ||
        (length == 4 && (c < 0x10000 || c > 0x10ffff))) {
        ++at;
        return 0xfffd;
    }
    at += length;
    return c;
}

Bidi classifyAt(std::string_view s, std::size_t& at) {
    static const std::array<Bidi, 0x80> ascii = [] {
        std::array<Bidi, 0x80> table{};
        for (char32_t c = 0; c < 0x80; ++c) table[c] = classify(c);
        return table;
    }();
    const auto byte = static_cast<unsigned char>(s[at]);
    if (byte < 0x80) {
        ++at;
        return ascii[byte];
    }
    return classify(decodeAt(s, at));
}

bool runsLeftToRight(std::string_view s) {
    for (std::size_t at = 0; at < s.size();)
        if (classifyAt(s, at) == Bidi::Breaking) return false;
    return true;
}

// Where the piece that begins at `begin` ends, `end` at the latest: after the
// first slash a piece's length on, else where a character begins two
// pieces' length on. A name never holds a slash and a slash never lies
// within a character, so the cut splits no name of a path.
std::size_t pieceEnd(std::string_view line, std::size_t begin, std::size_t end) {
    if (end - begin <= 2 * PieceBytes) {
        const std::size_t slash = line.substr(0, end).find('/', begin + PieceBytes - 1);
        return slash == std::string_view::npos || slash + 1 >= end ? end : slash + 1;
    }
    const std::size_t slash =
        line.substr(0, begin + 2 * PieceBytes).find('/', begin + PieceBytes - 1);
    if (slash != std::string_view::npos) return slash + 1;
    std::size_t cut = begin + 2 * PieceBytes;
    while (cut > begin + 1 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;
    return cut;
}

bool meets(qreal start, qreal width, qreal from, qreal to) {
    return start < to && start + width > from;
}

// A left-to-right list: every piece up to the end of the stretch runs left
// to right, one after the other.
std::optional<std::vector<LinePiece>> leftToRightPieces(std::string_view line,
                                                        LineWidthGauge& gauge, qreal from,
                                                        qreal to) {
    std::vector<LinePiece> pieces;
    qreal at = 0;
    for (std::size_t begin = 0; begin < line.size() && at < to;) {
        const std::size_t end = pieceEnd(line, begin, line.size());
        const std::string_view text = line.substr(begin, end - begin);
        if (!runsLeftToRight(text)) return std::nullopt;
        const qreal width = gauge.span(text);
        if (meets(at, width, from, to)) pieces.push_back({begin, end, at, width, false});
        at += width;
        begin = end;
    }
    return pieces;
}

// A right-to-left list: a line of left-to-right text is neutral characters
// (run right to left, at the right), one left-to-right run from its first
// letter to its last letter or digit, and neutral characters again (at the
// left). Cut elsewhere, numbers, brackets and marks could change sides.
std::optional<std::vector<LinePiece>> rightToLeftPieces(std::string_view line,
                                                        LineWidthGauge& gauge, qreal from,
                                                        qreal to) {
    std::size_t firstLetter = std::string_view::npos;
    std::size_t runEnd = 0;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t here = at;
        switch (classifyAt(line, at)) {
            case Bidi::Breaking:
            case Bidi::Mirrored:
                return std::nullopt;
            case Bidi::Left:
                if (firstLetter == std::string_view::npos) firstLetter = here;
                runEnd = at;
                break;
            case Bidi::Number:
                if (firstLetter == std::string_view::npos) return std::nullopt;
                runEnd = at;
                break;
            case Bidi::Mark:
                if (here == runEnd && firstLetter != std::string_view::npos) runEnd = at;
                break;
            case Bidi::Terminator:
            case Bidi::Neutral:
                break;
        }
    }
    if (firstLetter == std::string_view::npos) return std::nullopt;
    for (std::size_t at = runEnd; at < line.size();)
        if (classifyAt(line, at) == Bidi::Terminator) return std::nullopt;

    std::vector<LinePiece> pieces;
    const qreal leading = gauge.span(line.substr(0, firstLetter));
    if (firstLetter > 0 && meets(0, leading, from, to))
        pieces.push_back({0, firstLetter, 0, leading, true});
    // The run is laid out left to right and ends next to the leading part.
    std::vector<LinePiece> run;
    qreal runWidth = 0;
    for (std::size_t begin = firstLetter; begin < runEnd;) {
        const std::size_t end = pieceEnd(line, begin, runEnd);
        const qreal width = gauge.span(line.substr(begin, end - begin));
        run.push_back(
            {begin, end, runWidth + width, width, false});  // its right edge, from the run's left
        runWidth += width;
        begin = end;
    }
    for (LinePiece& piece : run) {
        piece.start = leading + runWidth - piece.start;
        if (meets(piece.start, piece.width, from, to)) pieces.push_back(piece);
    }
    if (runEnd < line.size()) {
        const qreal start = leading + runWidth;
        const qreal width = gauge.span(line.substr(runEnd));
        if (meets(start, width, from, to))
            pieces.push_back({runEnd, line.size(), start, width, true});
    }
    return pieces;
}

}  // namespace

std::optional<std::vector<LinePiece>> linePiecesInSight(std::string_view line,
                                                        Qt::LayoutDirection direction,
                                                        LineWidthGauge& gauge, qreal from,
                                                        qreal to) {
    if (line.size() <= WholeLineBytes) return std::nullopt;
    return direction == Qt::RightToLeft ? rightToLeftPieces(line, gauge, from, to)
                                        : leftToRightPieces(line, gauge, from, to);
}
