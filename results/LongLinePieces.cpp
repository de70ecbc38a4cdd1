#include "LongLinePieces.h"

#include <QChar>
#include <array>

#include "LineWidthGauge.h"

namespace {

// A line the system could take as one path is laid out whole, as always.
constexpr std::size_t WholeLineBytes = 4096;
constexpr std::size_t PieceBytes = 1024;

}  // namespace

// Whether a character makes the bidirectional algorithm lay out what
// surrounds it other than left to right: right to left, Arabic digits,
// explicit embeddings and paragraph ends.
bool turnsDirection(char32_t c) {
    switch (QChar::direction(c)) {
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
            return true;
        default:
            return false;
    }
}

namespace {

// The character at `at`, moving `at` past it. A byte that begins no valid
// sequence stands for U+FFFD, as in the list's decoding.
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

bool runsLeftToRight(std::string_view s) {
    static const std::array<bool, 0x80> ascii = [] {
        std::array<bool, 0x80> table{};
        for (char32_t c = 0; c < 0x80; ++c) table[c] = turnsDirection(c);
        return table;
    }();
    for (std::size_t at = 0; at < s.size();) {
        const auto byte = static_cast<unsigned char>(s[at]);
        if (byte < 0x80 ? ascii[byte] : turnsDirection(decodeAt(s, at))) return false;
        if (byte < 0x80) ++at;
    }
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

}  // namespace

// Every piece up to the end of the stretch runs left to right, one after
// the other.
std::optional<std::vector<LinePiece>> linePiecesInSight(std::string_view line,
                                                        LineWidthGauge& gauge, qreal from,
                                                        qreal to) {
    if (line.size() <= WholeLineBytes) return std::nullopt;
    std::vector<LinePiece> pieces;
    qreal at = 0;
    for (std::size_t begin = 0; begin < line.size() && at < to;) {
        const std::size_t end = pieceEnd(line, begin, line.size());
        const std::string_view text = line.substr(begin, end - begin);
        if (!runsLeftToRight(text)) return std::nullopt;
        const qreal width = gauge.span(text);
        if (meets(at, width, from, to)) pieces.push_back({begin, end, at, width});
        at += width;
        begin = end;
    }
    return pieces;
}
