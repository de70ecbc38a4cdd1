/*
 * Presents the list to QAccessible as a tree: the list, its lines, and under each line a cell for
 * each column shown. The interfaces hold just the list and their row or column and read everything
 * else from the list when asked, so changed contents need no update here. Lines and cells are made
 * on first request and registered, and the list remembers their ids, by which later requests and
 * announceColumns() find them again.
 */
#include "ResultListAccessibility.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include "ResultColumns.h"
#include "ResultListBox.h"
#include "ResultListModel.h"

namespace {

class ResultListAccessible : public QAccessibleWidget {
public:
    explicit ResultListAccessible(ResultListBox* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    ResultListBox* list() const { return static_cast<ResultListBox*>(widget()); }

    int childCount() const override { return list()->rowCount(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    // The point comes in screen coordinates, while rowAt() is asked in those of the viewport.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = list()->rowAt(point);
        return row >= 0 ? child(row) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }
};

// What a line and its columns share: the list and the row. They hold
// nothing else, so they need nothing of their own when lines come and go; a
// row past the end is no longer valid.
class RowPart : public QAccessibleInterface {
public:
    RowPart(ResultListBox* list, int row) : m_list(list), m_row(row) {}

    // m_list is a QPointer and turns null when the list is destroyed, so a part that outlives it
    // reports itself invalid instead of reaching into it.
    bool isValid() const override { return m_list && m_row < m_list->rowCount(); }
    QObject* object() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // The scroll bar counts in rows, not pixels: with rows 20 pixels high and the bar at 10,
        // row 12 starts at 40, and row 9 at -20, above the viewport.
        const int top = (m_row - m_list->verticalScrollBar()->value()) * m_list->rowHeight();
        const QRect local(0, top, m_list->viewport()->width(), m_list->rowHeight());
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int top = m_list->verticalScrollBar()->value();
        // The added 1 covers a row cut off at the bottom: 110 pixels at 20 a row give 5 + 1, so
        // with row 10 on top, rows 10 to 15 count as visible.
        s.invisible =
            m_row < top || m_row >= top + m_list->viewport()->height() / m_list->rowHeight() + 1;
        return s;
    }
    int row() const { return m_row; }

protected:
    // The columns' texts; asking fetches what is not known yet.
    QStringList columns() const {
        // The call is qualified on purpose: ResultCellAccessible::isValid() itself calls
        // columns(), so a virtual call here would recurse without end.
        return RowPart::isValid() ? m_list->columns().spokenColumns(m_row) : QStringList();
    }

    QPointer<ResultListBox> m_list;
    int m_row;
};

// A column of a line: its value, a part of its own.
class ResultCellAccessible : public RowPart {
public:
    ResultCellAccessible(ResultListBox* list, int row, int column)
        : RowPart(list, row), m_column(column) {}

    // The column is a position among the columns shown, not a fixed kind: with the size alone
    // shown, cell 0 is the size and cell 1 is invalid.
    bool isValid() const override { return RowPart::isValid() && m_column < columns().size(); }
    // Going through the list's child() gives the registered line, the same object each time, which
    // indexOfChild() relies on when it compares pointers.
    QAccessibleInterface* parent() const override {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list);
        return list ? list->child(m_row) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return {};
        const QStringList texts = columns();
        return m_column < texts.size() ? texts[m_column] : QString();
    }
    int column() const { return m_column; }

private:
    int m_column;
};

// One line of the list: its text as its name, its columns as its
// description and as its children.
class ResultLineAccessible : public RowPart {
public:
    using RowPart::RowPart;

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_list);
    }
    int childCount() const override { return static_cast<int>(columns().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // A cell made earlier is looked up by its id first, so a reader gets the same object for
        // the same cell. A new one belongs to QAccessible's cache once registered, and the list is
        // told its id for the next look-up.
        const QAccessible::Id id = m_list->accessibleCellId(m_row, index);
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(id)) return known;
        auto* cell = new ResultCellAccessible(m_list, m_row, index);
        m_list->rememberAccessibleCell(m_row, index,
                                       QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast below is sound only after these checks: a child that names this line as its
        // parent and has the cells' role is a ResultCellAccessible.
        if (!child || child->role() != QAccessible::StaticText || child->parent() != this)
            return -1;
        return static_cast<const ResultCellAccessible*>(child)->column();
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return m_list->model()->text(m_row);
        if (t != QAccessible::Description) return {};
        QStringList shown = columns();
        // Values not known yet are empty and would leave a stray separator: with just the size
        // known, the description is "512 bytes", not ", 512 bytes".
        shown.removeAll(QString());
        return shown.join(QStringLiteral(", "));
    }
    QAccessible::State state() const override {
        QAccessible::State s = RowPart::state();
        s.selectable = true;
        s.focusable = true;
        // The current row is the selected one, so at most one line is selected, and it has the
        // focus only while the list itself does.
        s.selected = isValid() && m_list->currentRow() == m_row;
        s.focused = s.selected && m_list->hasFocus();
        return s;
    }
};

QAccessibleInterface* ResultListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Interfaces are made on demand and kept by QAccessible's cache, keyed
    // by row; a list of a million lines makes only the ones asked for.
    const QAccessible::Id id = list()->accessibleRowId(index);
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(id)) return known;
    auto* line = new ResultLineAccessible(list(), index);
    list()->rememberAccessibleRow(index, QAccessible::registerAccessibleInterface(line));
    return line;
}

int ResultListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // As for the cells, role and parent are checked before the cast; comparing with this also
    // turns away lines of another list.
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    return static_cast<const ResultLineAccessible*>(child)->row();
}

}  // namespace

// Null for any other object lets QAccessible go on to the other factories.
QAccessibleInterface* resultListAccessibility(const QString&, QObject* object) {
    if (auto* list = qobject_cast<ResultListBox*>(object)) return new ResultListAccessible(list);
    return nullptr;
}

void announceColumns(ResultListBox* list, int row) {
    // This only looks up and makes nothing, so rows no reader has met cost no interface.
    QAccessibleInterface* line = QAccessible::accessibleInterface(list->accessibleRowId(row));
    if (!line) return;  // no reader has asked for the row
    QAccessibleEvent described(line, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    // There are two columns at most, date and size; a cell never asked for has no interface and is
    // passed over.
    for (int column = 0; column < 2; ++column)
        if (QAccessibleInterface* cell =
                QAccessible::accessibleInterface(list->accessibleCellId(row, column))) {
            QAccessibleEvent named(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
}
