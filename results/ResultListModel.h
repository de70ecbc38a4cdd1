#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChunkedLines.h"

/// The lines of the result list. Each line keeps the exact bytes of its
/// text, so a found file whose name is not valid UTF-8 is still opened under
/// its real name; the list shows them decoded.
///
/// A search appends thousands of lines between two event dispatches; append()
/// only collects them and flush() shows them in one go, which the window does
/// before every dispatch and paint.
///
/// The lines are kept in the order they were found; the list may show them
/// in another (setOrder()). A row is a line's place in the list as shown, a
/// found index its place in found order: what is kept of a line elsewhere
/// (its facts, say) is kept by found index and survives a new order.
class ResultListModel : public QObject {
    Q_OBJECT
public:
    explicit ResultListModel(QObject* parent = nullptr);

    /// Appends a search result.
    void append(const std::string& line);
    /// Appends a member of an archive that is a result: its first
    /// `archiveLength` bytes name the archive, a file on disk; the line
    /// itself names none.
    void appendMember(const std::string& line, std::size_t archiveLength);
    /// Whether the line is a member of an archive, and the length of the
    /// archive's path in it.
    bool isMember(int row) const;
    std::size_t archiveLength(int row) const;
    /// What the built-in readers are handed with the line (TextFileParts::
    /// open()): a member's archive length; after a search in archives
    /// (`archives`), for a file compressed whole, which that search read
    /// decompressed, the line's own length; else 0, a file read as it is.
    std::size_t readLength(int row, bool archives) const;
    /// Appends a line that is no search result (the editor chosen).
    void appendNote(const std::string& line);
    void flush();
    void clear();

    /// A line's bytes, pending lines included; empty for a row out of range.
    std::string_view line(int row) const;
    /// The line of a found index, pending lines included.
    std::string_view foundLine(int index) const { return line(rowOfFound(index)); }
    /// A line as the list shows it.
    QString text(int row) const;
    /// Whether the line is a search result (not a note).
    bool isResult(int row) const;
    /// Lines shown and pending.
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    /// Lines shown.
    int shownCount() const { return static_cast<int>(m_shown); }

    /// Shows the lines in `order`: the found indices of rows 0, 1, ... in
    /// turn, each once. Empty: in found order. Lines appended later come
    /// after them.
    void setOrder(std::vector<int> order);
    /// Whether the rows are in found order.
    bool inFoundOrder() const { return m_order.empty(); }
    /// The found index of `row`, and the row of a found index.
    int foundIndex(int row) const {
        return m_order.empty() || row < 0 || row >= lineCount()
                   ? row
                   : m_order[static_cast<std::size_t>(row)];
    }
    int rowOfFound(int index) const {
        return m_order.empty() || index < 0 || index >= lineCount()
                   ? index
                   : m_rowOf[static_cast<std::size_t>(index)];
    }

signals:
    /// Rows `first` to `last` are shown now.
    void linesShown(int first, int last);
    void cleared();
    /// The rows are about to be shown in another order, and now are.
    void aboutToReorder();
    void reordered();

private:
    ChunkedLines m_lines;
    std::size_t m_shown = 0;   // lines shown
    std::vector<int> m_notes;  // the rows of notes, ascending; they are few
    // The rows of members, ascending, with their archive's length.
    std::vector<std::pair<int, std::size_t>> m_members;
    // Empty in found order; else by row its found index, and the reverse.
    std::vector<int> m_order;
    std::vector<int> m_rowOf;
};
