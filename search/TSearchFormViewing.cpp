// Opening found files: in the built-in editor or in the external program the
// user chose, and the choice itself.

#include <QFile>

#include "DetachedProgram.h"
#include "KeptSettings.h"
#include "ResultListModel.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"

void TSearchForm::EditButtonOnClick() {
    if (m_ui.ListBox->selectedCount() == 0) return;
    // The entry's own bytes: a name that is not UTF-8 opens under its real name.
    const int row = m_ui.ListBox->currentRow();
    const std::string entry(m_results->line(row));
    // The external editor needs a file on disk, and nothing is extracted.
    if (m_results->isMember(row) && !UseInternalEditor) {
        m_results->appendNote(noFileOnDisk().toStdString());
        m_results->flush();
        return;
    }
    if (UseInternalEditor)
        TEditorForm::open(entry, this, {}, 0,
                          m_results->readLength(row, m_criteria.SearchArchives));
    else
        startDetached(ExternalEditor, fileArgument(entry));  // a failure to start is not reported
}

void TSearchForm::ExternalEditorMIOnClick() {
    // The item has ticked itself; its tick shows the editor in use, which
    // only OK in the dialog changes.
    m_ui.ExternalEditorMI->setChecked(!UseInternalEditor);
    if (!m_pickEditorDialog) return;
    for (;;) {
        const bool accepted = m_pickEditorDialog->exec() == QDialog::Accepted;
        // The name last typed or browsed is offered at the next start, OK or not.
        if (m_kept && !m_pickEditorDialog->editorName().isEmpty())
            m_kept->setExternalEditor(m_pickEditorDialog->editorName());
        if (!accepted) return;
        UseInternalEditor = m_pickEditorDialog->internalEditorChosen();
        m_ui.ExternalEditorMI->setChecked(!UseInternalEditor);
        if (UseInternalEditor) {
            m_results->appendNote("Using internal editor");
            m_results->flush();
            return;
        }
        const QString name = m_pickEditorDialog->editorName();
        if (!name.isEmpty()) {
            ExternalEditor = QFile::encodeName(name).toStdString();
            m_results->appendNote(ExternalEditor);
            m_results->flush();
            return;
        }
        // External, but no name yet: ask again, the choice already in force.
    }
}
