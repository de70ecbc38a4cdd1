#include "ResultListModel.h"

#include <QFile>
#include <algorithm>

ResultListModel::ResultListModel(QObject* parent) : QObject(parent) {}

void ResultListModel::append(const std::string& line) { m_lines.append(line); }

void ResultListModel::appendNote(const std::string& line) {
    m_notes.push_back(lineCount());
    append(line);
}

bool ResultListModel::isResult(int row) const {
    return !std::binary_search(m_notes.begin(), m_notes.end(), row);
}

void ResultListModel::flush() {
    if (m_shown == m_lines.size()) return;
    const int first = static_cast<int>(m_shown);
    m_shown = m_lines.size();
    emit linesShown(first, static_cast<int>(m_shown) - 1);
}

void ResultListModel::clear() {
    m_lines.clear();
    m_notes.clear();
    m_shown = 0;
    emit cleared();
}

std::string_view ResultListModel::line(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size()) return {};
    return m_lines.at(static_cast<std::size_t>(row));
}

QString ResultListModel::text(int row) const {
    const std::string_view bytes = line(row);
    return QFile::decodeName(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
