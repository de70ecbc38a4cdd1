/*
 * Packs the bytes of appended lines into chunks and keeps one entry per row saying where they lie.
 * Text is built from an entry only on request. Chunks are filled in order and their bytes never
 * move, so an entry's chunk index and offset stay valid.
 */
#include "MatchingLinesModel.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t ChunkSize = 1 << 20;
constexpr QChar Cut(0x2026);  // "…"
}  // namespace

MatchingLinesModel::MatchingLinesModel(QObject* parent) : QAbstractListModel(parent) {}

void MatchingLinesModel::append(std::vector<MatchingLine>&& lines) {
    // An empty batch would announce a last row before the first.
    if (lines.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    for (const MatchingLine& line : lines) {
        const std::size_t length = line.text.size();  // a few hundred bytes at most
        // A line never spans two chunks: with 1048500 bytes used, 100 more would pass 1048576, so
        // it starts a new chunk at offset 0. A line longer than ChunkSize gets a chunk of its own
        // length.
        if (m_chunks.empty() || m_chunkUsed + length > ChunkSize) {
            m_chunks.push_back(std::make_unique_for_overwrite<char[]>(std::max(ChunkSize, length)));
            m_chunkUsed = 0;
        }
        std::memcpy(m_chunks.back().get() + m_chunkUsed, line.text.data(), length);
        m_entries.push_back({line.number, static_cast<std::uint32_t>(m_chunks.size() - 1),
                             static_cast<std::uint32_t>(m_chunkUsed),
                             static_cast<std::uint32_t>(length), line.cutBefore, line.cutAfter});
        m_chunkUsed += length;
    }
    endInsertRows();
}

int MatchingLinesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

std::int64_t MatchingLinesModel::number(int row) const {
    return row >= 0 && row < rowCount() ? m_entries[static_cast<std::size_t>(row)].number : -1;
}

QString MatchingLinesModel::text(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    const Entry& e = m_entries[static_cast<std::size_t>(row)];
    QString text = QString::number(e.number) + QStringLiteral(": ");
    if (e.cutBefore) text += Cut;
    // The stored bytes have no terminator; the length ends them.
    text += QString::fromUtf8(m_chunks[e.chunk].get() + e.offset, static_cast<qsizetype>(e.length));
    if (e.cutAfter) text += Cut;
    return text;
}

QVariant MatchingLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    return text(index.row());
}
