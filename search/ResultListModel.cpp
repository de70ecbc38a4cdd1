/*
 * Keeps the result lines as raw bytes in large chunks, with one small record per line giving its
 * chunk, offset and length. append() and appendNote() only add to this store; flush() then moves
 * the shown mark to its end and announces the new rows in one signal. line() finds a row's bytes
 * through its record, and text() decodes them on each call.
 */
#include "ResultListModel.h"

#include <QFile>
#include <algorithm>
#include <cstring>

ResultListModel::ResultListModel(QObject* parent) : QObject(parent) {}

namespace {
constexpr std::size_t ChunkSize = 1 << 20;
}

void ResultListModel::append(const std::string& line) {
    const std::size_t length = line.size();
    // With 1048570 bytes used, a line of 10 would end past 1048576, so it opens a new chunk and
    // the last 6 bytes stay unused.
    if (m_chunks.empty() || m_chunkUsed + length > ChunkSize) {
        // A line never straddles two chunks; one longer than a chunk gets its own.
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(std::max(ChunkSize, length)));
        m_chunkUsed = 0;
    }
    std::memcpy(m_chunks.back().get() + m_chunkUsed, line.data(), length);
    m_lines.push_back({static_cast<std::uint32_t>(m_chunks.size() - 1),
                       static_cast<std::uint32_t>(m_chunkUsed),
                       static_cast<std::uint32_t>(length)});
    // The next line starts in a fresh chunk if this one was oversized.
    m_chunkUsed = length > ChunkSize ? ChunkSize : m_chunkUsed + length;
}

void ResultListModel::appendNote(const std::string& line) {
    // Taken before append(), the count is the row the note is about to get. Rows only grow, so
    // m_notes stays sorted, as the binary search in isResult() requires.
    m_notes.push_back(lineCount());
    append(line);
}

bool ResultListModel::isResult(int row) const {
    return !std::binary_search(m_notes.begin(), m_notes.end(), row);
}

void ResultListModel::flush() {
    // With nothing pending the range would run backwards, its last row before its first. With 5
    // lines shown and 8 stored, rows 5 to 7 are announced.
    if (m_shown == m_lines.size()) return;
    const int first = static_cast<int>(m_shown);
    // Moved before the signal, so a slot that asks shownCount() already gets the new count.
    m_shown = m_lines.size();
    emit linesShown(first, static_cast<int>(m_shown) - 1);
}

void ResultListModel::clear() {
    // Views handed out by line() point into these chunks and dangle from here on.
    m_chunks.clear();
    m_chunkUsed = 0;
    m_lines.clear();
    m_notes.clear();
    m_shown = 0;
    emit cleared();
}

std::string_view ResultListModel::line(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size()) return {};
    const Line& l = m_lines[static_cast<std::size_t>(row)];
    return {m_chunks[l.chunk].get() + l.offset, l.length};
}

QString ResultListModel::text(int row) const {
    const std::string_view bytes = line(row);
    return QFile::decodeName(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
