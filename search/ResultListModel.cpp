#include "ResultListModel.h"

#include <QFile>

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_shown)
        return {};
    const std::string_view bytes = line(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QFile::decodeName(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (role == BytesRole) return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return {};
}

void ResultListModel::append(const std::string& line) {
    m_bytes += line;
    m_ends.push_back(m_bytes.size());
}

void ResultListModel::flush() {
    if (m_shown == m_ends.size()) return;
    beginInsertRows(QModelIndex(), static_cast<int>(m_shown), static_cast<int>(m_ends.size()) - 1);
    m_shown = m_ends.size();
    endInsertRows();
}

void ResultListModel::clear() {
    beginResetModel();
    m_bytes.clear();
    m_ends.clear();
    m_shown = 0;
    endResetModel();
}

std::string_view ResultListModel::line(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_ends.size()) return {};
    const std::size_t end = m_ends[static_cast<std::size_t>(row)];
    const std::size_t begin = row == 0 ? 0 : m_ends[static_cast<std::size_t>(row) - 1];
    return std::string_view(m_bytes).substr(begin, end - begin);
}
