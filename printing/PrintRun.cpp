/*
 * Takes a print from the printer dialog to its end. A PrintRun puts up a modal progress dialog at
 * once, and print() later hands printer and rows to a PagedPrint, whose signals drive that dialog.
 * Each way out leads through finish(), which emits ended() and then has the object delete itself,
 * so it must be on the heap and not be used after that.
 */
#include "PrintRun.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include "PagedPrint.h"

namespace {

constexpr int ProgressSteps = 1000;

}  // namespace

std::unique_ptr<QPrinter> PrintRun::askForPrinter(QWidget* window, const QString& name) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(name);
    QPrintDialog dialog(printer.get(), window);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    // A selection or a range of pages means nothing before the pages are counted.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
}

PrintRun::PrintRun(QWidget* window, std::unique_ptr<QPrinter> printer, const QFont& font,
                   QStringList header)
    : QObject(window), m_printer(std::move(printer)), m_font(font), m_header(std::move(header)) {
    m_progress = new QProgressDialog(QStringLiteral("Preparing the lines..."),
                                     QStringLiteral("Cancel"), 0, ProgressSteps, window);
    m_progress->setObjectName(QStringLiteral("PrintProgress"));
    m_progress->setWindowTitle(QStringLiteral("Print"));
    m_progress->setWindowModality(Qt::WindowModal);
    // Shown at once, even for a print of a moment: while it prints, the
    // window's lines must not change under it.
    m_progress->setMinimumDuration(0);
    // The last line may be reported a step before the print ends; the dialog has to stay up until
    // finish().
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, &PrintRun::cancel);
}

// The dialog is a child of the window, so it would not go with this object.
PrintRun::~PrintRun() {
    if (m_progress) delete m_progress.data();
}

void PrintRun::print(std::unique_ptr<PrintedRows> rows) {
    // m_printer is moved away below, so a run prints once; rows that come after a cancel are
    // dropped.
    if (m_ended || m_print) return;
    m_print = new PagedPrint(std::move(m_printer), m_font, m_header, std::move(rows), this);
    connect(m_print, &PagedPrint::progressed, this, &PrintRun::progressed);
    connect(m_print, &PagedPrint::finished, this, &PrintRun::finish);
    if (m_progress) m_progress->setLabelText(QStringLiteral("Printing..."));
    m_print->start();
}

void PrintRun::cancel() {
    if (m_ended) return;
    if (m_print)
        m_print->cancel();  // finish() follows
    else {
        emit cancelled();
        finish(false);
    }
}

void PrintRun::progressed(qint64 done, qint64 total) {
    if (!m_progress || total <= 0) return;
    // Multiplied before dividing, in 64 bits: 250,000 of 1,000,000 gives 250.
    m_progress->setValue(int(done * ProgressSteps / total));
    if (m_print->pageCount() > 0)
        m_progress->setLabelText(QStringLiteral("Printing %1 pages...").arg(m_print->pageCount()));
}

void PrintRun::finish(bool whole) {
    if (m_ended) return;
    m_ended = true;
    // Without m_print, cancel() has emitted it already.
    if (!whole && m_print) emit cancelled();
    if (m_progress) m_progress->deleteLater();
    emit ended(whole);
    // Not a plain delete: m_print, a child of this object, may still be emitting the signal that
    // led here.
    deleteLater();
}
