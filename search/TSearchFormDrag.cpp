// Dragging a found file out of the result list.

#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TSearchForm.h"

// The selected entry is what is dragged, wherever the gesture began.
void TSearchForm::ListBox1OnCanDrag(int X, int Y, bool& Accept) {
    (void)X;
    (void)Y;
    // A member of an archive is no file to drop, and nothing is extracted.
    Accept = m_ui.ListBox->selectedCount() == 1 && !m_results->isMember(m_ui.ListBox->currentRow());
}

// Any line is offered as a file of its name, the lines that are no search
// result included. Copying is all a target may do with it.
void TSearchForm::ListBox1OnStartDrag(ResultDragData& DragData) {
    DragData.SourceFileName = std::string(m_results->line(m_ui.ListBox->currentRow()));
    DragData.SupportedOps = Qt::CopyAction;
    DragData.DragOperation = Qt::CopyAction;
}
