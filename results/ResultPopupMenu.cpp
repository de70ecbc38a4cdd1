#include "ResultPopupMenu.h"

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
    for (QAction* key : {m_copy, m_copyAll}) {
        key->setShortcutContext(Qt::WidgetShortcut);
        list->addAction(key);
    }

    // Printing the list, last, in a group of its own.
    addSeparator();
    m_printList = addItem(this, "PrintListMI", QStringLiteral("&Print..."), "document-print");

    setEnabledFor(false, false, false);
    m_lines->setEnabled(false);
}

void ResultPopupMenu::setEnabledFor(bool selection, bool result, bool anyLine) {
    m_view->setEnabled(selection);
    for (QAction* item : {m_open, m_folder, m_copy}) item->setEnabled(selection && result);
    m_copyAll->setEnabled(anyLine);
    m_printList->setEnabled(anyLine);
}
