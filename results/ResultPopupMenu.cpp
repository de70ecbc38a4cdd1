/*
 * Builds the context menu once, in the constructor; afterwards the other methods switch its items
 * on and off or read the sort choice back. The checked items of two exclusive groups, one for the
 * key and one for the direction, are the sole record of that choice: sortKey() and
 * sortDescending() read them and resetSort() sets them. A pick in either group goes out as
 * sortChosen with both halves.
 */
#include "ResultPopupMenu.h"

#include <QActionGroup>
#include <QIcon>

namespace {

// `icon`: the theme's name for the item's icon, where it has one.
QAction* addItem(QMenu* menu, const char* name, const QString& text, const char* icon = nullptr) {
    QAction* item = menu->addAction(text);
    item->setObjectName(QLatin1String(name));
    if (icon) item->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    return item;
}

}  // namespace

ResultPopupMenu::ResultPopupMenu(QWidget* list) : QMenu(list) {
    setObjectName(QStringLiteral("ResultPopupMenu"));
    setAccessibleName(QStringLiteral("Found file"));
    m_view = addItem(this, "ResultViewMI", QStringLiteral("&View"));
    m_lines = addItem(this, "ResultLinesMI", QStringLiteral("Show &Matching Lines"));
    m_open = addItem(this, "ResultOpenMI", QStringLiteral("&Open with Default Application"),
                     "document-open");
    m_folder =
        addItem(this, "ResultFolderMI", QStringLiteral("Open Containing &Folder"), "folder-open");
    addSeparator();
    m_copy = addItem(this, "ResultCopyMI", QStringLiteral("&Copy"), "edit-copy");
    m_copyAll = addItem(this, "ResultCopyAllMI", QStringLiteral("Copy &All"));
    setDefaultAction(m_view);
    // The keys belong to the list alone: the window's other controls keep
    // their own Ctrl+C.
    m_copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_copyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // A widget shortcut fires when a widget holding the action has focus, so the actions must be
    // added to the list as well as to the menu.
    for (QAction* key : {m_copy, m_copyAll}) {
        key->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(key);
    }

    addSeparator();
    m_sortMenu = addMenu(QStringLiteral("&Sort by"));
    m_sortMenu->setObjectName(QStringLiteral("ResultSortMenu"));
    m_sortMenu->menuAction()->setObjectName(QStringLiteral("ResultSortMI"));
    m_sortKeys = new QActionGroup(this);
    const std::pair<const char*, const char*> keys[] = {
        {"SortFoundMI", "F&ound order"}, {"SortNameMI", "&Name"}, {"SortFolderMI", "&Folder"},
        {"SortDateMI", "&Date"},         {"SortSizeMI", "&Size"},
    };
    int key = 0;
    for (const auto& [name, text] : keys) {
        QAction* item = addItem(m_sortMenu, name, QString::fromLatin1(text));
        item->setCheckable(true);
        // The item's place in the table, 0 for found order up to 4 for size, which sortKey() casts
        // back to SortKey: the table must keep the enum's order.
        item->setData(key++);
        m_sortKeys->addAction(item);
    }
    m_sortMenu->addSeparator();
    auto* directions = new QActionGroup(this);
    m_ascending = addItem(m_sortMenu, "SortAscendingMI", QStringLiteral("&Ascending"));
    m_descending = addItem(m_sortMenu, "SortDescendingMI", QStringLiteral("D&escending"));
    for (QAction* item : {m_ascending, m_descending}) {
        item->setCheckable(true);
        directions->addAction(item);
    }

    // Printing the list, last, in a group of its own.
    addSeparator();
    m_printList = addItem(this, "PrintListMI", QStringLiteral("&Print..."), "document-print");

    setEnabledFor(false, false, false);
    // setEnabledFor() leaves this item alone, so it needs its own starting state.
    m_lines->setEnabled(false);

    resetSort();
    const auto chosen = [this] { emit sortChosen(sortKey(), sortDescending()); };
    connect(m_sortKeys, &QActionGroup::triggered, this, chosen);
    connect(directions, &QActionGroup::triggered, this, chosen);
}

SortKey ResultPopupMenu::sortKey() const {
    const QAction* checked = m_sortKeys->checkedAction();
    return checked ? static_cast<SortKey>(checked->data().toInt()) : SortKey::Found;
}

bool ResultPopupMenu::sortDescending() const { return m_descending->isChecked(); }

// setChecked() does not raise the groups' triggered signal, so a reset changes the marks without
// emitting sortChosen.
void ResultPopupMenu::resetSort() {
    m_sortKeys->actions().constFirst()->setChecked(true);
    m_ascending->setChecked(true);
}

// Disabling the submenu's own action leaves the actions inside it enabled, so each is switched as
// well.
void ResultPopupMenu::setSortEnabled(bool enabled) {
    m_sortMenu->menuAction()->setEnabled(enabled);
    for (QAction* item : m_sortMenu->actions()) item->setEnabled(enabled);
}

void ResultPopupMenu::setEnabledFor(bool selection, bool result, bool anyLine) {
    m_view->setEnabled(selection);
    // With a note selected, (true, false, true), View stays on while these three go off.
    for (QAction* item : {m_open, m_folder, m_copy}) item->setEnabled(selection && result);
    m_copyAll->setEnabled(anyLine);
    m_printList->setEnabled(anyLine);
}
