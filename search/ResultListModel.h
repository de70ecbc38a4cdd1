#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The lines of the result list. Each line keeps the exact bytes of its
/// text, so a found file whose name is not valid UTF-8 is still opened under
/// its real name; the view shows them decoded.
///
/// A search appends thousands of lines between two event dispatches; append()
/// only collects them and flush() hands them to the view in one insertion,
/// which the window does before every dispatch and paint.
class ResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// Role under which data() returns a line's exact bytes as QByteArray.
    static constexpr int BytesRole = Qt::UserRole;

    explicit ResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void append(const std::string& line);
    void flush();
    void clear();

    /// A line's bytes, pending lines included; empty for a row out of range.
    std::string_view line(int row) const;
    /// Lines shown and pending.
    int lineCount() const { return static_cast<int>(m_ends.size()); }

private:
    // All lines back to back in one buffer: a search may list hundreds of
    // thousands of entries, and one allocation each would show.
    std::string m_bytes;
    std::vector<std::size_t> m_ends;  // end offset of each line in m_bytes
    std::size_t m_shown = 0;          // lines the view has been told about
};
