#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <vector>

#include "ChunkedLines.h"
#include "MatchingLines.h"

/// The lines of a matching-lines window, "number: text", the text decoded
/// from the file's bytes (bytes that are not UTF-8 as U+FFFD) and cut around
/// the text found as the result list's tooltip cuts it (lineAroundText),
/// with "…" where the line was cut. A file may give millions: they are kept
/// as their bytes, back to back in chunks, and decoded when shown.
class MatchingLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MatchingLinesModel(QObject* parent = nullptr);

    /// Appends lines, in the file's order.
    void append(std::vector<MatchingLine>&& lines);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// The number of the line in `row`, as the editor counts lines.
    std::int64_t number(int row) const;
    /// The row as the list shows it.
    QString text(int row) const;
    /// The row that shows `line`; `inPart`: it shows only a part of the line.
    static QString rowText(const MatchingLine& line, bool* inPart = nullptr);

private:
    static QString rowText(std::int64_t number, const char* bytes, std::size_t length,
                           std::size_t textStart, std::size_t textLength, bool elidedBefore,
                           bool elidedAfter, bool* inPart = nullptr);

    // Of each line; its bytes are the same row of m_bytes.
    struct Entry {
        std::int64_t number;
        std::uint32_t textStart;
        std::uint32_t textLength;
        bool elidedBefore;
        bool elidedAfter;
    };
    ChunkedLines m_bytes;
    std::vector<Entry> m_entries;
};
