/*
 * Searches a document's blocks in order for a text and gives the number of the block where the
 * match begins, also when the match runs across the pieces of a broken line. The position and the
 * carried tail of the line outlast a call, so after -1 a call with a larger `end` goes on from
 * there.
 */
#include "TextFinder.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "TextFileLoader.h"

TextFinder::TextFinder(QString text, int from) : m_text(std::move(text)), m_next(from) {}

int TextFinder::findBefore(const QTextDocument& document, int end) {
    // The longest tail that can begin a match without holding one whole: 3 characters for a text
    // of 4.
    const qsizetype keep = m_text.size() - 1;
    for (QTextBlock block = document.findBlockByNumber(m_next); block.isValid() && m_next < end;
         block = block.next(), ++m_next) {
        const QString piece = block.text();
        if (!TextFileLoader::continuesLine(block)) {
            m_carry.clear();
            m_carryPieces.clear();
        }
        const QTextBlock next = block.next();
        const bool lineGoesOn = next.isValid() && TextFileLoader::continuesLine(next);
        if (m_carry.isEmpty()) {
            // Most lines: one piece, looked through as it is.
            if (piece.contains(m_text)) return m_next;
            if (lineGoesOn && keep > 0) {
                m_carry = piece.right(keep);
                m_carryPieces.assign(1, {0, m_next});
            }
            continue;
        }
        const QString joined = m_carry + piece;
        const qsizetype at = joined.indexOf(m_text);
        if (at >= m_carry.size()) return m_next;
        if (at >= 0) {
            // It begins in a piece before this one.
            const auto in =
                std::upper_bound(m_carryPieces.begin(), m_carryPieces.end(), at,
                                 [](qsizetype offset, const std::pair<qsizetype, int>& p) {
                                     return offset < p.first;
                                 });
            // For "abcd" in the pieces "xxab" and "cdyy", the carry is "xab" and the match is at
            // 1; the last entry starting at or before 1 names the first piece.
            return std::prev(in)->second;
        }
        if (!lineGoesOn) continue;  // the next line clears the carry
        const qsizetype cut = std::max<qsizetype>(0, joined.size() - keep);
        std::vector<std::pair<qsizetype, int>> pieces;
        for (const auto& [offset, line] : m_carryPieces)
            pieces.emplace_back(std::max<qsizetype>(0, offset - cut), line);
        pieces.emplace_back(std::max<qsizetype>(0, m_carry.size() - cut), m_next);
        // A piece cut off whole leaves its place to the next.
        std::vector<std::pair<qsizetype, int>> kept;
        // With `keep` 3, a carry of 3 and a piece of 5 make the cut 5: both offsets become 0, and
        // the later piece stays.
        for (const auto& p : pieces) {
            if (!kept.empty() && kept.back().first == p.first)
                kept.back() = p;
            else
                kept.push_back(p);
        }
        m_carry = joined.mid(cut);
        m_carryPieces = std::move(kept);
    }
    return -1;
}
