#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "ResultColumnTexts.h"
#include "ResultDragData.h"
#include "TypeToFind.h"

class LineWidthGauge;
class QKeyEvent;
class QPainter;
class ResultColumns;
class ResultLineTip;
class ResultListModel;
class ResultSorter;

/// The result list: one line per entry, one entry selected at most.
///
/// A list view of the toolkit lays out all its rows again whenever rows are
/// added, which made a search listing a million files spend most of its time
/// there. This list has rows of one height, so adding lines only moves the
/// scroll bar's range, and a paint draws only the rows in sight.
///
/// A left press selects the row under the pointer; moving on with the button
/// held begins a drag, which asks canDrag whether it may start and startDrag
/// what it carries.
///
/// A right press selects the row under the pointer too, and then, like the
/// Menu key and Shift+F10, asks for the context menu. Printable keys find a
/// line by its file name (TypeToFind). The tooltip is ResultLineTip's.
///
/// Date and size columns, when chosen, are painted right of each path
/// (ResultColumns); the path scrolls in the room left of them. The rows
/// may be sorted (ResultSorter).
class ResultListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultListBox(QWidget* parent = nullptr);
    ~ResultListBox() override;

    void setModel(ResultListModel* model);
    ResultListModel* model() const { return m_model; }

    /// Rows shown.
    int rowCount() const;
    /// The selected row, -1 when none is.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    /// 1 when an entry is selected, else 0.
    int selectedCount() const { return m_current >= 0 ? 1 : 0; }
    /// The row at a point of the viewport, -1 below the last row.
    int rowAt(const QPoint& point) const;
    int rowHeight() const;

    /// The tooltip, which the window tells of each search.
    ResultLineTip& lineTip() { return *m_lineTip; }

    /// Shows or hides the date and size columns.
    void setColumns(ResultColumnChoice choice);
    ResultColumns& columns() { return *m_columns; }
    /// Sorts the rows; the selected entry stays selected.
    ResultSorter& sorter() { return *m_sorter; }
    /// The accessibility interface made for a row, 0 when none was made yet.
    QAccessible::Id accessibleRowId(int row) const;
    void rememberAccessibleRow(int row, QAccessible::Id id);
    /// ... for a column of a row (0: the first shown).
    QAccessible::Id accessibleCellId(int row, int column) const;
    void rememberAccessibleCell(int row, int column, QAccessible::Id id);

signals:
    /// A row was double-clicked, or Enter was pressed on the selected row.
    void rowActivated(int row);
    /// A drag gesture began at `x`, `y` of the viewport. `accept` is preset
    /// to true; false starts no drag.
    void canDrag(int x, int y, bool& accept);
    /// A drag starts: `data` is to be filled with what it carries.
    void startDrag(ResultDragData& data);
    /// The selected row changed (-1: none is).
    void currentRowChanged(int row);
    /// The context menu is asked for, to be shown at `globalPos`.
    void menuRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void linesShown(int first, int last);
    void cleared();
    void reordered();
    void updateScrollBars();
    int visibleRows() const;
    void ensureVisible(int row);
    void forgetAccessibleRows();
    bool beginDrag(QPoint at);
    QRect rowRect(int row) const;
    bool typeToFind(const QKeyEvent& event);
    void measureLines(int first, int last);
    void drawLine(QPainter& painter, int row, const QRect& line, const QRect& area);
    /// The part of a line's width that its text takes: all of it, less the columns.
    QRect textArea() const;

    ResultListModel* m_model = nullptr;
    int m_current = -1;
    std::unique_ptr<LineWidthGauge> m_gauge;  // for the list's font
    qreal m_widest = 0;                       // pixel width of the widest line shown
    // A left press not yet turned into a drag or a selection gesture.
    bool m_dragPending = false;
    QPoint m_pressPosition;
    std::unordered_map<int, QAccessible::Id> m_accessibleRows;
    std::unordered_map<std::int64_t, QAccessible::Id> m_accessibleCells;  // by row * 2 + column
    TypeToFind m_typeToFind;
    ResultLineTip* m_lineTip;
    ResultColumns* m_columns = nullptr;
    ResultSorter* m_sorter = nullptr;
    int m_currentFound = -1;  // the selected row's found index, while the rows are reordered
};
