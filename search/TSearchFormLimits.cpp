// The search's limits in the window: the Options menu's three ticks and the
// Limits window. Each is off at start-up; one that is on shows in the menu.

#include "LimitsDialog.h"
#include "TSearchForm.h"

void TSearchForm::connectLimits() {
    connect(m_ui.LimitsMI, &QAction::triggered, this, &TSearchForm::LimitsMIOnClick);
}

void TSearchForm::resetLimits() {
    m_ui.IgnoreNameCaseMI->setChecked(false);
    m_ui.SkipHiddenMI->setChecked(false);
    m_ui.OneFileSystemMI->setChecked(false);
    m_limits = {};
    showLimits();
}

// Ticked while any limit of the window is set, and saying which.
void TSearchForm::showLimits() {
    m_ui.LimitsMI->setChecked(m_limits.any());
    m_ui.LimitsMI->setText(m_limits.menuText());
}

void TSearchForm::LimitsMIOnClick() {
    showLimits();  // the click toggled the tick; it shows the limits alone
    if (!m_limitsDialog) m_limitsDialog = new LimitsDialog(this);
    m_limitsDialog->setLimits(m_limits);
    if (m_limitsDialog->exec() == QDialog::Accepted) m_limits = m_limitsDialog->limits();
    showLimits();
}

// Taken as the search starts, as the other options are.
void TSearchForm::applyLimits() {
    m_criteria.IgnoreNameCase = m_ui.IgnoreNameCaseMI->isChecked();
    m_criteria.SkipHidden = m_ui.SkipHiddenMI->isChecked();
    m_criteria.OneFileSystem = m_ui.OneFileSystemMI->isChecked();
    m_criteria.SkipDirs = m_limits.skipDirs;
    m_criteria.MinSize = m_limits.atLeast.bytes();
    m_criteria.MaxSize = m_limits.atMost.bytes();
}
