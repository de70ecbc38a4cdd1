/*
 * Presents the result list to assistive technology as a list whose children are its rows. The
 * factory wraps the list widget, and child() makes a line object the first time a row is asked
 * for, registers it with QAccessible and notes its id in the list, which deletes it when its rows
 * go. Line objects store no text or position: they ask the list for both at each call.
 */
#include "ResultListAccessibility.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include "ResultListBox.h"
#include "ResultListModel.h"

namespace {

class ResultLineAccessible;

class ResultListAccessible : public QAccessibleWidget {
public:
    explicit ResultListAccessible(ResultListBox* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    ResultListBox* list() const { return static_cast<ResultListBox*>(widget()); }

    int childCount() const override { return list()->rowCount(); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = list()->rowAt(point);
        return row >= 0 ? child(row) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }
};

// One line of the list. It holds only the row, so it needs nothing of its
// own when lines come and go; a row past the end is no longer valid.
class ResultLineAccessible : public QAccessibleInterface {
public:
    ResultLineAccessible(ResultListBox* list, int row) : m_list(list), m_row(row) {}

    // The QPointer turns null once the list is destroyed, so an interface outliving it reports
    // itself invalid.
    bool isValid() const override { return m_list && m_row < m_list->rowCount(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_list);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? m_list->spokenText(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // With rows of 18 pixels and the scroll bar at 10, row 12 lies 2 * 18 = 36 pixels below
        // the viewport's top; a row scrolled out gets a rectangle outside the viewport.
        const int top = (m_row - m_list->verticalScrollBar()->value()) * m_list->rowHeight();
        const QRect local(0, top, m_list->viewport()->width(), m_list->rowHeight());
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isValid() && m_list->currentRow() == m_row;
        s.focused = s.selected && m_list->hasFocus();
        const int top = m_list->verticalScrollBar()->value();
        // The 1 counts a row partly in sight at the bottom: 100 pixels of 18-pixel rows from row
        // 10 give 10 + 5 + 1 = 16 as the first row out of sight.
        s.invisible =
            m_row < top || m_row >= top + m_list->viewport()->height() / m_list->rowHeight() + 1;
        return s;
    }
    int row() const { return m_row; }

private:
    QPointer<ResultListBox> m_list;
    int m_row;
};

QAccessibleInterface* ResultListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Interfaces are made on demand and kept by QAccessible's cache, keyed
    // by row; a list of a million lines makes only the ones asked for.
    const QAccessible::Id id = list()->accessibleRowId(index);
    // A row without an interface has id 0, for which the cache has no entry.
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(id)) return known;
    auto* line = new ResultLineAccessible(list(), index);
    list()->rememberAccessibleRow(index, QAccessible::registerAccessibleInterface(line));
    return line;
}

int ResultListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The role and the parent are checked before the cast below, which holds only for this list's
    // own line objects.
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    return static_cast<const ResultLineAccessible*>(child)->row();
}

}  // namespace

QAccessibleInterface* resultListAccessibility(const QString&, QObject* object) {
    // Qt offers the factory other objects as well; null leaves them to other factories.
    if (auto* list = qobject_cast<ResultListBox*>(object)) return new ResultListAccessible(list);
    return nullptr;
}
