#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QStringList>
#include <QTextOption>
#include <memory>
#include <vector>

#include "PrintedRows.h"

class QPainter;
class QPrinter;
class QTextLayout;
class QTimer;

/// Prints lines on pages of a printer: each line wrapped to the page's width
/// (less its columns, which stand right of it, each as wide as its widest
/// value), each page headed by the header's lines, wrapped too, with "page N
/// of M" at the right of the first.
///
/// It works in steps on the window's thread, a few milliseconds each, so
/// that a million lines keep the window answering: first the columns are
/// measured, then the pages counted, then printed. Cancel ends it at the next
/// step; a PDF file left half-written is removed.
class PagedPrint : public QObject {
    Q_OBJECT
public:
    /// `font`: as on the screen, taken at the printer's resolution.
    PagedPrint(std::unique_ptr<QPrinter> printer, const QFont& font, QStringList header,
               std::unique_ptr<PrintedRows> rows, QObject* parent = nullptr);
    ~PagedPrint() override;

    void start();
    void cancel();
    bool running() const { return m_phase != Phase::Done; }
    /// Pages counted; 0 until they are.
    int pageCount() const {
        return m_phase == Phase::Printing || m_phase == Phase::Done ? m_pageCount : 0;
    }

signals:
    /// `done` of `total` steps made (a line measured, counted or printed is one).
    void progressed(qint64 done, qint64 total);
    /// The print ended: whole, or not (cancelled, or the printer failed).
    void finished(bool whole);

private:
    enum class Phase { Measuring, Counting, Printing, Done };
    void step();
    bool measureOne();
    bool countOne();
    bool printOne();
    void end(bool whole);
    /// Ends the painting: a print not whole is aborted, its file removed.
    void closePrinter(bool whole);
    /// Lays out `text` in `width`; returns its rows.
    int layOut(QTextLayout& layout, const QString& text, qreal width) const;
    /// Rows `text` takes, without laying it out where it fits on one.
    int rowsOf(const QString& text);
    /// Lays out the header for the widest page label of `pages` pages.
    void layOutHeader(int pages);
    bool beginPage();
    void drawHeader();
    qint64 total() const;

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<PrintedRows> m_rows;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    QFontMetricsF m_metrics;  // of m_font on the printer
    QStringList m_header;
    QTextOption m_option;
    QTimer* m_steps;
    Phase m_phase = Phase::Done;
    int m_lineCount = 0;
    qreal m_pageWidth = 0;
    qreal m_pageHeight = 0;
    qreal m_lineSpacing = 1;
    qreal m_textWidth = 0;  // of a line's text: the page's less its columns
    qreal m_headerHeight = 0;
    int m_rowsPerPage = 1;
    qreal m_gap = 0;                    // between the text and a column, and between columns
    std::vector<qreal> m_columnWidths;  // the widest value of each
    std::vector<bool> m_fits;           // by line: counted as one row, without wrapping
    std::vector<std::unique_ptr<QTextLayout>> m_headerLines;
    qreal m_labelWidth = 0;  // room kept for "page N of M"
    int m_pageCount = 1;
    int m_next = 0;       // the line the phase is at
    int m_rowOnPage = 0;  // rows used on the page being counted or printed
    int m_page = 0;       // the page being printed, from 1
};
