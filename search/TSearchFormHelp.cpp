// The Help menu: the About dialog, the Description and To-do texts.

#include "TAboutDialog.h"
#include "TDescriptionForm.h"
#include "TSearchForm.h"

void TSearchForm::setDescriptionForm(TDescriptionForm* form) { m_descriptionForm = form; }

// A new dialog for every choice; the search window stays usable meanwhile.
void TSearchForm::AboutMIOnClick() {
    auto* about = new TAboutDialog(this);
    // Nothing refers to a closed dialog again.
    about->setAttribute(Qt::WA_DeleteOnClose);
    emit aboutDialogMade(about);
    about->show();
}

void TSearchForm::DescriptionMIOnClick() {
    if (m_descriptionForm) m_descriptionForm->ShowDescription();
}

void TSearchForm::ToDoMIOnClick() {
    if (m_descriptionForm) m_descriptionForm->ShowToDo();
}
