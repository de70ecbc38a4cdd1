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
    /// A line as the list shows it.
    QString text(int row) const;
    /// Whether the line is a search result (not a note).
    bool isResult(int row) const;
    /// Lines shown and pending.
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    /// Lines shown.
    int shownCount() const { return static_cast<int>(m_shown); }

signals:
    /// Rows `first` to `last` are shown now.
    void linesShown(int first, int last);
    void cleared();

private:
    ChunkedLines m_lines;
    std::size_t m_shown = 0;   // lines shown
    std::vector<int> m_notes;  // the rows of notes, ascending; they are few
    // The rows of members, ascending, with their archive's length.
    std::vector<std::pair<int, std::size_t>> m_members;
};
