/*
 * Holds each line in two parallel stores, the bytes in m_bytes and the offsets and flags in
 * m_entries, which one row number indexes alike. append() fills both in step; data() goes through
 * text(), which brings the two together again for the private rowText(). The public rowText() ends
 * in the same function, so a line that is in no model gives the same string as its row would.
 */
#include "MatchingLinesModel.h"

#include <algorithm>

#include "LineAroundText.h"

MatchingLinesModel::MatchingLinesModel(QObject* parent) : QAbstractListModel(parent) {}

void MatchingLinesModel::append(std::vector<MatchingLine>&& lines) {
    if (lines.empty()) return;
    const int first = rowCount();
    // The last row is inclusive: 3 lines added to 10 rows announce rows 10 to 12. An empty batch
    // would put the last row before the first, hence the return above.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    for (const MatchingLine& line : lines) {
        m_bytes.append(line.text);
        m_entries.push_back({line.number, static_cast<std::uint32_t>(line.textStart),
                             static_cast<std::uint32_t>(line.textLength), line.elidedBefore,
                             line.elidedAfter});
    }
    endInsertRows();
}

int MatchingLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

std::int64_t MatchingLinesModel::number(int row) const {
    return row >= 0 && row < rowCount() ? m_entries[static_cast<std::size_t>(row)].number : -1;
}

QString MatchingLinesModel::text(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    const Entry& e = m_entries[static_cast<std::size_t>(row)];
    const std::string_view bytes = m_bytes.at(static_cast<std::size_t>(row));
    return rowText(e.number, bytes.data(), bytes.size(), e.textStart, e.textLength, e.elidedBefore,
                   e.elidedAfter);
}

QString MatchingLinesModel::rowText(const MatchingLine& line, bool* inPart) {
    return rowText(line.number, line.text.data(), line.text.size(), line.textStart, line.textLength,
                   line.elidedBefore, line.elidedAfter, inPart);
}

QString MatchingLinesModel::rowText(std::int64_t number, const char* bytes, std::size_t length,
                                    std::size_t textStart, std::size_t textLength,
                                    bool elidedBefore, bool elidedAfter, bool* inPart) {
    const auto decoded = [bytes](std::size_t from, std::size_t to) {
        return QString::fromUtf8(bytes + from, static_cast<qsizetype>(to - from));
    };
    // Text that runs past the bytes held ends with them: start 90 and length 20 in 100 bytes give
    // 100, not 110. The start is not checked and must not exceed the length.
    const std::size_t textEnd = std::min(textStart + textLength, length);
    const QString before = decoded(0, textStart);
    const QString text = decoded(textStart, textEnd);
    const QString after = decoded(textEnd, length);
    // The sizes passed are of the decoded strings, in UTF-16 units, not bytes.
    if (inPart)
        *inPart =
            elidedBefore || elidedAfter || cutsAroundText(before.size(), text.size(), after.size());
    return QString::number(number) + QStringLiteral(": ") +
           lineAroundText(before, text, after, elidedBefore, elidedAfter);
}

QVariant MatchingLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    return text(index.row());
}
