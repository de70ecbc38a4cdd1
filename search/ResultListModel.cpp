#include "ResultListModel.h"

#include <QFile>

ResultListModel::ResultListModel(QObject* parent) : QAbstractListModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_shown)
        return {};
    const std::string& bytes = m_lines[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QFile::decodeName(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (role == BytesRole) return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return {};
}

void ResultListModel::append(const std::string& line) { m_lines.push_back(line); }

void ResultListModel::flush() {
    if (m_shown == m_lines.size()) return;
    beginInsertRows(QModelIndex(), static_cast<int>(m_shown), static_cast<int>(m_lines.size()) - 1);
    m_shown = m_lines.size();
    endInsertRows();
}

void ResultListModel::clear() {
    beginResetModel();
    m_lines.clear();
    m_shown = 0;
    endResetModel();
}

const std::string& ResultListModel::line(int row) const {
    static const std::string none;
    if (row < 0 || static_cast<std::size_t>(row) >= m_lines.size()) return none;
    return m_lines[static_cast<std::size_t>(row)];
}
