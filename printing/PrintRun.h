#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "PrintedRows.h"

class PagedPrint;
class QPrinter;
class QProgressDialog;
class QWidget;

/// One print of a window's lines: the progress dialog over the window
/// (window-modal, with Cancel, holding the window's input), from the moment
/// the printer is chosen until the last page is out. The lines may come later than the printer
/// (print()); meanwhile the dialog says they are being prepared. It goes when it ends.
class PrintRun : public QObject {
    Q_OBJECT
public:
    /// The desktop's print dialog over `window`, for a document named
    /// `name`: the printer chosen, or null when the user cancelled.
    static std::unique_ptr<QPrinter> askForPrinter(QWidget* window, const QString& name);

    /// `font`: the lines' as the window shows them; `header`: the lines at
    /// the head of each page.
    PrintRun(QWidget* window, std::unique_ptr<QPrinter> printer, const QFont& font,
             QStringList header);
    ~PrintRun() override;

    /// Prints `rows`.
    void print(std::unique_ptr<PrintedRows> rows);
    /// Ends it, printed or not, as Cancel does.
    void cancel();

signals:
    /// Cancel was chosen, or cancel() called: the lines are no longer wanted.
    void cancelled();
    /// The print ended, whole or not.
    void ended(bool whole);

private:
    void progressed(qint64 done, qint64 total);
    void finish(bool whole);

    std::unique_ptr<QPrinter> m_printer;  // until the print takes it
    QFont m_font;
    QStringList m_header;
    QPointer<QProgressDialog> m_progress;
    PagedPrint* m_print = nullptr;
    bool m_ended = false;
};
