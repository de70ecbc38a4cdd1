#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "DetachedJob.h"
#include "MatchLineFinder.h"

class ResultListBox;

/// The result list's tooltip: the line's whole text, and after a search
/// with a text, under a result's path, the number and text of the first line
/// of the file that holds the text ("line 42: ...", numbered as the editor's
/// status line counts), all as plain text (PlainTextTip). That line is looked for
/// when the tip is asked for, on a thread of its own, so the window never
/// waits for a file; it is dropped when the pointer moves on. Until it is
/// found, and where it is not (the file changed or is gone), the tip shows
/// the path alone.
class ResultLineTip : public QObject {
    Q_OBJECT
public:
    explicit ResultLineTip(ResultListBox* list);
    ~ResultLineTip() override;

    /// The search whose results the list shows: its text as it compared it
    /// (empty for a names-only search), whether it folded a-z, and whether
    /// it searched in archives.
    void setSearch(const std::string& text, bool fold, bool archives = false);

    /// Shows the tip of `row`, asked for with the pointer at `globalPos` on
    /// the row's line `line` (viewport coordinates).
    void show(int row, QPoint globalPos, QRect line);
    /// The pointer is over `row` now (-1: over no line): a tip for another
    /// row is dropped.
    void pointerAt(int row);
    /// Drops the tip's line: nothing looked for shows any more.
    void drop();

private:
    using Lookup = DetachedJob<ResultLineTip>;
    void arrived(const Lookup::Pointer& lookup, const std::optional<MatchLine>& line);

    ResultListBox* m_list;
    std::string m_text;
    bool m_fold = false;
    bool m_archives = false;
    int m_row = -1;  // whose tip shows, or is being looked for
    QPoint m_globalPos;
    QRect m_line;
    QString m_tip;  // the tip with the found line, once it is known
    Lookup::Pointer m_lookup;
};
