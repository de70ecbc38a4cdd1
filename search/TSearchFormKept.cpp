// What the window keeps from one run to the next through the INI file: the
// fields' histories and the external program last given. None of it is put
// in force at the start: it is offered.

#include "FieldHistory.h"
#include "KeptSettings.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"

void TSearchForm::setKeptSettings(KeptSettings* kept) {
    m_kept = kept;
    if (!kept) return;
    fieldhistory::replace(m_ui.FileComboBox, kept->history(KeptSettings::History::File));
    fieldhistory::replace(m_ui.TextComboBox, kept->history(KeptSettings::History::Text));
    if (m_pickEditorDialog) m_pickEditorDialog->offerEditorName(kept->externalEditor());
}

void TSearchForm::ClearHistoryMIOnClick() {
    fieldhistory::replace(m_ui.FileComboBox, {});
    fieldhistory::replace(m_ui.TextComboBox, {});
    if (m_kept) m_kept->clearHistory();
}
