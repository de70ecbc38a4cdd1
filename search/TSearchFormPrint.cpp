// Printing the result list as it is shown: its lines, the date and size
// columns that are ticked, and on each page the File and Text fields and
// the summary line.

#include <QPrinter>

#include "PrintRun.h"
#include "ResultColumns.h"
#include "ResultListBox.h"
#include "SummaryLabel.h"
#include "TSearchForm.h"

namespace {

class ShownPrintedRows : public PrintedRows {
public:
    ShownPrintedRows(ShownRows rows, ResultColumnChoice choice)
        : m_rows(std::move(rows)), m_choice(choice) {}

    int count() const override { return static_cast<int>(m_rows->size()); }
    int columnCount() const override { return int(m_choice.date) + int(m_choice.size); }
    // As in the list: the date to the left of its column, the size to the right.
    Qt::Alignment columnAlignment(int column) const override {
        return column == 0 && m_choice.date ? Qt::AlignLeft : Qt::AlignRight;
    }
    PrintedRow row(int index) override {
        const ShownRow& row = (*m_rows)[static_cast<std::size_t>(index)];
        return {row.text, row.columns};
    }

private:
    ShownRows m_rows;
    ResultColumnChoice m_choice;
};

}  // namespace

// The list is taken as it stands when the printer is chosen, off this
// thread, the columns' values it lacks fetched; then printed in steps. A
// search may go on meanwhile, and a new one may clear the list: the print
// keeps what it took.
void TSearchForm::PrintListMIOnClick() {
    if (m_printRun || m_ui.ListBox->rowCount() == 0) return;
    const QStringList header{QStringLiteral("File: ") + m_ui.FileComboBox->currentText(),
                             QStringLiteral("Text: ") + m_ui.TextComboBox->currentText(),
                             m_summaryLabel->summary()};
    std::unique_ptr<QPrinter> printer =
        PrintRun::askForPrinter(this, QStringLiteral("Ferrit search"));
    if (!printer) return;
    const int rows = m_ui.ListBox->rowCount();
    if (rows == 0) return;  // cleared meanwhile
    ResultColumns& columns = m_ui.ListBox->columns();
    const ResultColumnChoice choice = columns.choice();
    auto* run = new PrintRun(this, std::move(printer), m_ui.ListBox->font(), header);
    m_printRun = run;
    connect(run, &PrintRun::cancelled, this, [this] { m_ui.ListBox->columns().cancelRows(); });
    columns.rowsAsShown(rows, [run = QPointer(run), choice](ShownRows shown) {
        if (run) run->print(std::make_unique<ShownPrintedRows>(std::move(shown), choice));
    });
    if (!columns.preparingRows()) run->cancel();  // no thread to prepare them on
}
