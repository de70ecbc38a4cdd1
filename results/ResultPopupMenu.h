#pragma once

#include <QMenu>

#include "ResultOrder.h"

class QActionGroup;

/// The result list's context menu: View (the default item), Show Matching
/// Lines, Open with Default Application, Open Containing Folder, then Copy
/// (Ctrl+C) and Copy All (Ctrl+Shift+C), with the theme's icons where it has
/// them. The two copy items are also the list's own: their keys work in the
/// list with focus, the menu closed. Sort by offers the orders of the
/// list: Found order (the default), Name, Folder, Date, Size, and Ascending
/// or Descending. Print..., last, prints the list as shown.
class ResultPopupMenu : public QMenu {
    Q_OBJECT
public:
    /// `list`: the widget whose keys the copy items take.
    explicit ResultPopupMenu(QWidget* list);

    QAction* view() const { return m_view; }
    /// Enabled by the window, for a result after a search with a text.
    QAction* lines() const { return m_lines; }
    QAction* open() const { return m_open; }
    QAction* folder() const { return m_folder; }
    QAction* copy() const { return m_copy; }
    QAction* copyAll() const { return m_copyAll; }
    /// Enabled, as Copy All, when the list holds a line.
    QAction* printList() const { return m_printList; }

    /// Enables View when a line is selected, the items that act on a file
    /// when that line is a result (not a line such as "Using internal
    /// editor"), and Copy All when the list holds a line.
    void setEnabledFor(bool selection, bool result, bool anyLine);

    /// The Sort by submenu.
    QMenu* sortMenu() const { return m_sortMenu; }
    /// The order chosen, as its items show it.
    SortKey sortKey() const;
    bool sortDescending() const;
    /// Shows found order ascending, which every new search starts in.
    void resetSort();
    /// The sort items are disabled while a search runs.
    void setSortEnabled(bool enabled);

signals:
    /// A sort item was chosen.
    void sortChosen(SortKey key, bool descending);

private:
    QAction* m_view;
    QAction* m_lines;
    QAction* m_open;
    QAction* m_folder;
    QAction* m_copy;
    QAction* m_copyAll;
    QMenu* m_sortMenu;
    QActionGroup* m_sortKeys;
    QAction* m_ascending;
    QAction* m_descending;
    QAction* m_printList;
};
