// Acting on a found file from the result list's context menu and keys:
// View, the lines of it that hold the search's text, opening it with the
// desktop's default program, showing it in its folder, and copying it or
// the whole list.

#include <QClipboard>
#include <QGuiApplication>

#include "CurrentDirectory.h"
#include "FileClipboardData.h"
#include "FileDragData.h"
#include "FileManagerCall.h"
#include "ResultColumns.h"
#include "ResultListModel.h"
#include "ResultPopupMenu.h"
#include "ResultSorter.h"
#include "SummaryLabel.h"
#include "TMatchingLinesForm.h"
#include "TSearchForm.h"

void TSearchForm::connectResultMenu() {
    m_resultMenu = new ResultPopupMenu(m_ui.ListBox);
    connect(m_ui.ListBox, &ResultListBox::menuRequested, this, &TSearchForm::ListBox1OnContextMenu);
    connect(m_resultMenu->view(), &QAction::triggered, this, &TSearchForm::EditButtonOnClick);
    connect(m_resultMenu->lines(), &QAction::triggered, this, &TSearchForm::ResultLinesMIOnClick);
    connect(m_resultMenu->open(), &QAction::triggered, this, &TSearchForm::ResultOpenMIOnClick);
    connect(m_resultMenu->folder(), &QAction::triggered, this, &TSearchForm::ResultFolderMIOnClick);
    connect(m_resultMenu->copy(), &QAction::triggered, this, &TSearchForm::ResultCopyMIOnClick);
    connect(m_resultMenu->copyAll(), &QAction::triggered, this,
            &TSearchForm::ResultCopyAllMIOnClick);
    connect(m_resultMenu->printList(), &QAction::triggered, this, &TSearchForm::PrintListMIOnClick);
    // The items' states follow the list, so that the keys find them right.
    connect(m_ui.ListBox, &ResultListBox::currentRowChanged, this, &TSearchForm::updateResultMenu);
    connect(m_results, &ResultListModel::linesShown, this, &TSearchForm::updateResultMenu);
    connect(m_results, &ResultListModel::cleared, this, &TSearchForm::updateResultMenu);
    // Sorting: found order comes back with every search.
    connect(m_resultMenu, &ResultPopupMenu::sortChosen, this, [this](SortKey key, bool descending) {
        if (!m_running) m_ui.ListBox->sorter().sort(key, descending);
    });
    connect(m_results, &ResultListModel::cleared, m_resultMenu, &ResultPopupMenu::resetSort);
    m_summaryLabel = new SummaryLabel(m_ui.ResultLabel);
    // Whoever puts something on the clipboard after a Copy All began (a
    // Copy, a copy in a text field, another program) has the last word.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &TSearchForm::cancelCopyAll);
}

void TSearchForm::updateResultMenu() {
    const bool selected = m_ui.ListBox->selectedCount() == 1;
    const bool result = selected && m_results->isResult(m_ui.ListBox->currentRow());
    m_resultMenu->setEnabledFor(selected, result, m_ui.ListBox->rowCount() > 0);
    // A member of an archive is no file on disk, and nothing is extracted.
    const bool member = result && m_results->isMember(m_ui.ListBox->currentRow());
    m_resultMenu->open()->setEnabled(result && !member);
    m_resultMenu->open()->setStatusTip(member ? noFileOnDisk() : QString());
    m_resultMenu->open()->setToolTip(member ? noFileOnDisk() : m_resultMenu->open()->text());
    m_resultMenu->lines()->setEnabled(result && !m_criteria.SearchString.empty());
    // During a search the list stays in found order.
    m_resultMenu->setSortEnabled(!m_running && m_ui.ListBox->rowCount() > 0);
}

// Shown, not run: a search goes on while the menu is open.
void TSearchForm::ListBox1OnContextMenu(QPoint globalPos) {
    updateResultMenu();
    m_resultMenu->popup(globalPos);
}

// The selected result as the desktop names files: a relative entry taken
// against the current directory, as a drag takes it. Empty without a
// selection, on a line that is no result (it names no file), or where the
// current directory cannot be had.
std::string TSearchForm::selectedEntryPath() const {
    if (m_ui.ListBox->selectedCount() == 0) return {};
    const int row = m_ui.ListBox->currentRow();
    if (!m_results->isResult(row)) return {};
    return absoluteEntryPath(m_results->line(row), currentDirectory());
}

QString TSearchForm::noFileOnDisk() {
    return QStringLiteral("A member of an archive is no file on disk: nothing is extracted");
}

// The archive a selected member lies in; the entry itself for a file.
std::string TSearchForm::selectedFileOnDisk() const {
    if (m_ui.ListBox->selectedCount() == 0) return {};
    const int row = m_ui.ListBox->currentRow();
    if (!m_results->isResult(row)) return {};
    const std::size_t archive = m_results->archiveLength(row);
    const std::string_view line = m_results->line(row);
    return absoluteEntryPath(archive > 0 ? line.substr(0, archive) : line, currentDirectory());
}

// A window of its own, which keeps the file, the text and the folding of
// the search that found it.
void TSearchForm::ResultLinesMIOnClick() {
    if (m_ui.ListBox->selectedCount() == 0 || m_criteria.SearchString.empty()) return;
    const int row = m_ui.ListBox->currentRow();
    if (!m_results->isResult(row)) return;
    TMatchingLinesForm::open(std::string(m_results->line(row)), m_criteria.SearchString,
                             m_searchFolds, this, {},
                             m_results->readLength(row, m_criteria.SearchArchives));
}

void TSearchForm::ResultOpenMIOnClick() {
    if (m_ui.ListBox->selectedCount() == 0 || m_results->isMember(m_ui.ListBox->currentRow()))
        return;
    const std::string path = selectedEntryPath();
    if (!path.empty()) openWithDefaultProgram(path);
}

// For a member of an archive, the archive in its folder.
void TSearchForm::ResultFolderMIOnClick() {
    const std::string path = selectedFileOnDisk();
    if (!path.empty()) showInFileManager(path, this);
}

void TSearchForm::ResultCopyMIOnClick() {
    if (m_ui.ListBox->selectedCount() == 0) return;
    const int row = m_ui.ListBox->currentRow();
    if (!m_results->isResult(row)) return;
    cancelCopyAll();
    // A member is its entry's text alone: no file to paste.
    if (m_results->isMember(row)) {
        QGuiApplication::clipboard()->setText(m_results->text(row));
        return;
    }
    std::unique_ptr<QMimeData> data = fileClipboardData(m_results->line(row), currentDirectory());
    if (data) QGuiApplication::clipboard()->setMimeData(data.release());
}

void TSearchForm::ResultCopyAllMIOnClick() {
    const int rows = m_ui.ListBox->rowCount();
    if (rows == 0) return;
    cancelCopyAll();
    if (ShowFileDT || ShowFileSize) {
        // The rows as shown, columns and all: the values the list has not
        // fetched yet are fetched first, off this thread.
        ResultColumns& columns = m_ui.ListBox->columns();
        columns.copyAll(rows, [this](const QString& text) {
            m_summaryLabel->copyEnded();
            QGuiApplication::clipboard()->setText(text);
        });
        if (columns.copying()) m_summaryLabel->copyBegun(rows);
        return;
    }
    QStringList lines;
    lines.reserve(rows);
    for (int row = 0; row < rows; ++row) lines.append(m_results->text(row));
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
}

void TSearchForm::cancelCopyAll() {
    if (!m_ui.ListBox->columns().copying()) return;
    m_ui.ListBox->columns().cancelCopy();
    m_summaryLabel->copyEnded();
}
