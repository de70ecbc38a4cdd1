/*
 * Collects lines in found order and reveals them in batches: appending only stores, and flush()
 * announces the range added since the last one. Sorting never moves the lines. It installs a
 * permutation that line() and the note and member lookups go through to turn a row into a found
 * index.
 */
#include "ResultListModel.h"

#include <QFile>
#include <algorithm>

#include "ArchiveStream.h"

ResultListModel::ResultListModel(QObject* parent) : QObject(parent) {}

void ResultListModel::append(const std::string& line) {
    // Under a sorted order the new line maps to itself in both directions. This has to precede
    // m_lines.append(), while lineCount() is still the new line's index.
    if (!m_order.empty()) {
        m_rowOf.push_back(lineCount());
        m_order.push_back(lineCount());
    }
    m_lines.append(line);
}

void ResultListModel::setOrder(std::vector<int> order) {
    // Sent while the old order still holds, so that a listener can turn its row into a found
    // index.
    emit aboutToReorder();
    m_order = std::move(order);
    // Inverts the order: {2, 0, 1} gives m_rowOf {1, 2, 0}.
    m_rowOf.assign(m_order.size(), 0);
    for (std::size_t row = 0; row < m_order.size(); ++row)
        m_rowOf[static_cast<std::size_t>(m_order[row])] = static_cast<int>(row);
    emit reordered();
}

void ResultListModel::appendNote(const std::string& line) {
    // Taken before the append, the count is the line's own index; indices thus ascend, as the
    // binary search needs.
    m_notes.push_back(lineCount());
    append(line);
}

void ResultListModel::appendMember(const std::string& line, std::size_t archiveLength) {
    m_members.emplace_back(lineCount(), archiveLength);
    append(line);
}

namespace {
bool rowBefore(const std::pair<int, std::size_t>& member, int row) { return member.first < row; }
}  // namespace

bool ResultListModel::isMember(int row) const { return archiveLength(row) > 0; }

// m_notes and m_members hold found indices.
std::size_t ResultListModel::archiveLength(int row) const {
    row = foundIndex(row);
    const auto at = std::lower_bound(m_members.begin(), m_members.end(), row, rowBefore);
    return at != m_members.end() && at->first == row ? at->second : 0;
}

std::size_t ResultListModel::readLength(int row, bool archives) const {
    if (const std::size_t archive = archiveLength(row); archive > 0) return archive;
    const std::string_view entry = line(row);
    return archives && isResult(row) &&
                   ArchiveStream::kindOf(entry) == ArchiveStream::Kind::Compressed
               ? entry.size()
               : 0;
}

bool ResultListModel::isResult(int row) const {
    row = foundIndex(row);
    return !std::binary_search(m_notes.begin(), m_notes.end(), row);
}

void ResultListModel::flush() {
    if (m_shown == m_lines.size()) return;
    const int first = static_cast<int>(m_shown);
    // Updated before the signal, since listeners read shownCount().
    m_shown = m_lines.size();
    emit linesShown(first, static_cast<int>(m_shown) - 1);
}

void ResultListModel::clear() {
    m_lines.clear();
    m_notes.clear();
    m_members.clear();
    m_order.clear();
    m_rowOf.clear();
    m_shown = 0;
    emit cleared();
}

std::string_view ResultListModel::line(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size()) return {};
    return m_lines.at(static_cast<std::size_t>(foundIndex(row)));
}

QString ResultListModel::text(int row) const {
    const std::string_view bytes = line(row);
    return QFile::decodeName(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
