/*
 * Runs a print as a state machine on a timer: each tick works through lines for about 12 ms, first
 * measuring columns, then counting pages, then painting. Counting must break lines and pages just
 * as painting does, because each page's header shows the total before the later pages exist. The
 * phases share m_next, m_rowOnPage and the header's layout, which are set anew as one phase hands
 * over to the next. A running print that completes, fails or is cancelled goes through end(),
 * which closes the printer before it emits finished().
 */
#include "PagedPrint.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

// A step gives the window its events back after this long.
constexpr qint64 StepMs = 12;
// Lines between two looks at the clock.
constexpr int LinesPerLook = 16;
constexpr int TabColumns = 8;

QString pageLabel(int page, int pages) {
    return QStringLiteral("page %1 of %2").arg(page).arg(pages);
}

// The widest label of a print of `pages` pages, in digits that are all
// as wide as the widest.
QString widestLabel(int pages) {
    // One arg() fills both places, as it replaces each %1: 120 pages give "page 999 of 999".
    const QString nines(QString::number(pages).size(), u'9');
    return QStringLiteral("page %1 of %1").arg(nines);
}

}  // namespace

// m_printer is declared before m_font and m_metrics, so it is already set when they take its
// resolution.
PagedPrint::PagedPrint(std::unique_ptr<QPrinter> printer, const QFont& font, QStringList header,
                       std::unique_ptr<PrintedRows> rows, QObject* parent)
    : QObject(parent),
      m_printer(std::move(printer)),
      m_rows(std::move(rows)),
      m_font(font, m_printer.get()),
      m_metrics(m_font, m_printer.get()),
      m_header(std::move(header)),
      m_steps(new QTimer(this)) {
    // Interval 0: the next step comes as soon as the event loop has dealt with what is waiting.
    m_steps->setInterval(0);
    connect(m_steps, &QTimer::timeout, this, &PagedPrint::step);
}

// Destroyed in mid-print, it drops the unfinished output without a signal; after end() there is no
// painter left and this does nothing.
PagedPrint::~PagedPrint() { closePrinter(false); }

void PagedPrint::start() {
    const QRectF page = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    m_pageWidth = page.width();
    m_pageHeight = page.height();
    // Divides the page height later, so it must not be 0.
    m_lineSpacing = std::max<qreal>(m_metrics.lineSpacing(), 1);
    m_gap = 2 * m_metrics.averageCharWidth();
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_option.setTabStopDistance(TabColumns * m_metrics.horizontalAdvance(u' '));
    m_lineCount = m_rows->count();
    m_fits.assign(std::size_t(std::max(m_lineCount, 0)), false);
    m_columnWidths.assign(static_cast<std::size_t>(m_rows->columnCount()), 0);
    m_next = 0;
    // Without columns there is nothing to measure, and total() counts two passes over the lines
    // instead of three.
    m_phase = m_columnWidths.empty() ? Phase::Counting : Phase::Measuring;
    // Pages never outnumber lines but where lines wrap to more than a page:
    // then the count is made again with room for the wider label.
    layOutHeader(std::max(m_lineCount, 1));
    m_pageCount = 1;
    m_rowOnPage = 0;
    m_steps->start();
}

void PagedPrint::cancel() {
    if (running()) end(false);
}

qint64 PagedPrint::total() const { return qint64(m_lineCount) * (m_columnWidths.empty() ? 2 : 3); }

void PagedPrint::step() {
    QElapsedTimer clock;
    clock.start();
    while (m_phase != Phase::Done && clock.elapsed() < StepMs) {
        for (int i = 0; i < LinesPerLook && m_phase != Phase::Done; ++i) {
            bool more = false;
            switch (m_phase) {
                case Phase::Measuring:
                    more = measureOne();
                    break;
                case Phase::Counting:
                    more = countOne();
                    break;
                case Phase::Printing:
                    more = printOne();
                    break;
                case Phase::Done:
                    break;
            }
            // A phase that has just changed or started over gets a look at the clock first.
            if (!more) break;
        }
    }
    // finished() has been emitted by now; no progress may follow it.
    if (m_phase == Phase::Done) return;
    // With 100 lines and columns the phases start at 0, 100 and 200 of 300; without columns,
    // counting starts at 0 and printing at 100 of 200.
    const qint64 before = m_phase == Phase::Measuring  ? 0
                          : m_phase == Phase::Counting ? (m_columnWidths.empty() ? 0 : m_lineCount)
                                                       : total() - m_lineCount;
    // Kept last: a slot may run events, and with them cancel() or another step(), so no state read
    // before it may be used after it.
    emit progressed(before + m_next, total());
}

// Measuring: the widest value of each column, then the room left for text.
bool PagedPrint::measureOne() {
    if (m_next < m_lineCount) {
        const PrintedRow row = m_rows->row(m_next++);
        for (std::size_t c = 0; c < m_columnWidths.size() && c < std::size_t(row.columns.size());
             ++c)
            m_columnWidths[c] =
                std::max(m_columnWidths[c], m_metrics.horizontalAdvance(row.columns[qsizetype(c)]));
        return true;
    }
    m_next = 0;
    m_phase = Phase::Counting;
    // The column widths are final only now, and the text's width, on which the counting rests,
    // follows from them.
    layOutHeader(std::max(m_lineCount, 1));
    return false;
}

bool PagedPrint::countOne() {
    if (m_next < m_lineCount) {
        const int rows = rowsOf(m_rows->row(m_next).text);
        m_fits[std::size_t(m_next++)] = rows == 1;
        // With 50 rows to a page and 48 used, a line of 5 rows puts 2 on this page and 3 on the
        // next. A page is added only when a row needs it, so a last page filled exactly is not
        // followed by an empty one.
        for (int row = 0; row < rows;) {
            if (m_rowOnPage == m_rowsPerPage) {
                ++m_pageCount;
                m_rowOnPage = 0;
            }
            const int take = std::min(rows - row, m_rowsPerPage - m_rowOnPage);
            m_rowOnPage += take;
            row += take;
        }
        return true;
    }
    // With 9 lines there is room for "page 9 of 9" only, which 12 pages outgrow. The wider label
    // may wrap the header further and so add pages, hence the same check after each count.
    if (m_metrics.horizontalAdvance(pageLabel(m_pageCount, m_pageCount)) > m_labelWidth) {
        // More pages than lines: counted again with room for their label.
        layOutHeader(m_pageCount);
        m_pageCount = 1;
        m_rowOnPage = 0;
        m_next = 0;
        return false;
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        // Without a painter, closePrinter() neither aborts nor removes a file: nothing has been
        // painted yet.
        m_painter.reset();
        end(false);
        return false;
    }
    m_phase = Phase::Printing;
    m_next = 0;
    m_page = 0;
    // Comes before any line is looked at, so a print of no lines still has one page with its
    // header.
    if (!beginPage()) end(false);
    return false;
}

bool PagedPrint::printOne() {
    if (m_next >= m_lineCount) {
        end(true);
        return false;
    }
    const PrintedRow row = m_rows->row(m_next++);
    QTextLayout layout(row.text, m_font, m_printer.get());
    // Laid out as it was counted: a line that fits is one row.
    const int rows = m_fits[std::size_t(m_next - 1)] ? layOut(layout, row.text, -1)
                                                     : layOut(layout, row.text, m_textWidth);
    for (int r = 0; r < rows; ++r) {
        // beginPage() sets m_rowOnPage back to 0, so y below starts under the new header.
        if (m_rowOnPage == m_rowsPerPage && !beginPage()) {
            end(false);
            return false;
        }
        const qreal y = m_headerHeight + m_rowOnPage * m_lineSpacing;
        // layOut() reports one row even where it made no line; the columns still need that row.
        if (r < layout.lineCount()) {
            const QTextLine line = layout.lineAt(r);
            line.draw(m_painter.get(), QPointF(0, y - line.y()));
        }
        if (r == 0) {
            qreal right = m_pageWidth;
            // From the right edge leftwards: on a page 1000 wide with a gap of 10, columns of 80
            // and 60 stand at 850-930 and 940-1000. A value the row lacks still takes its room,
            // which keeps the others aligned.
            for (std::size_t c = m_columnWidths.size(); c-- > 0;) {
                const qreal width = m_columnWidths[c];
                if (qsizetype(c) < row.columns.size())
                    m_painter->drawText(QRectF(right - width, y, width, m_lineSpacing),
                                        m_rows->columnAlignment(int(c)) | Qt::AlignTop,
                                        row.columns[qsizetype(c)]);
                right -= width + m_gap;
            }
        }
        ++m_rowOnPage;
    }
    return true;
}

int PagedPrint::layOut(QTextLayout& layout, const QString& text, qreal width) const {
    layout.setText(text);
    layout.setFont(m_font);
    layout.setTextOption(m_option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int rows = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A negative width stands for no wrapping. A line that rowsOf() found to fit could
        // otherwise break here by a rounding difference and take a row that was not counted.
        line.setLineWidth(width < 0 ? std::numeric_limits<int>::max() / 4 : width);
        ++rows;
        if (width < 0) break;  // one row, however long
    }
    layout.endLayout();
    return std::max(rows, 1);
}

int PagedPrint::rowsOf(const QString& text) {
    if (text.isEmpty()) return 1;
    // The plain advance knows nothing of tab stops, so text with a tab has to be laid out to learn
    // its width.
    if (!text.contains(u'\t')) {
        if (m_metrics.horizontalAdvance(text) <= m_textWidth) return 1;
    }
    QTextLayout layout(text, m_font, m_printer.get());
    return layOut(layout, text, m_textWidth);
}

void PagedPrint::layOutHeader(int pages) {
    m_labelWidth = m_metrics.horizontalAdvance(widestLabel(pages));
    m_headerLines.clear();
    int rows = 0;
    for (qsizetype i = 0; i < m_header.size(); ++i) {
        auto layout = std::make_unique<QTextLayout>(m_header[i], m_font, m_printer.get());
        // The first line shares its row with the page label and leaves room for it.
        const qreal width = i == 0 ? m_pageWidth - m_labelWidth - m_gap : m_pageWidth;
        rows += layOut(*layout, m_header[i], std::max<qreal>(width, m_lineSpacing));
        m_headerLines.push_back(std::move(layout));
    }
    // A row's half under the header, a rule in its middle.
    m_headerHeight = (std::max(rows, 1) + 0.5) * m_lineSpacing;
    // With a line spacing of 40, a page height of 3000 and 3 header rows, the header takes 140 and
    // 71 rows fit. At 0, the loop in countOne() would never end.
    m_rowsPerPage = std::max(1, int((m_pageHeight - m_headerHeight) / m_lineSpacing));
    qreal columns = 0;
    for (qreal width : m_columnWidths) columns += width + m_gap;
    // A line's text keeps a third of the page at least, however wide its columns.
    m_textWidth = std::max(m_pageWidth - columns, m_pageWidth / 3);
}

bool PagedPrint::beginPage() {
    // The painter's begin() has already opened the first page.
    if (m_page > 0 && !m_printer->newPage()) return false;
    ++m_page;
    m_rowOnPage = 0;
    drawHeader();
    return true;
}

void PagedPrint::drawHeader() {
    qreal y = 0;
    for (const auto& layout : m_headerLines) {
        for (int r = 0; r < layout->lineCount(); ++r) {
            const QTextLine line = layout->lineAt(r);
            line.draw(m_painter.get(), QPointF(0, y - line.y()));
            y += m_lineSpacing;
        }
    }
    m_painter->drawText(QRectF(m_pageWidth - m_labelWidth, 0, m_labelWidth, m_lineSpacing),
                        Qt::AlignRight | Qt::AlignTop, pageLabel(m_page, m_pageCount));
    const qreal rule = m_headerHeight - m_lineSpacing / 4;
    m_painter->drawLine(QPointF(0, rule), QPointF(m_pageWidth, rule));
}

void PagedPrint::end(bool whole) {
    m_steps->stop();
    // Set before the signal, so that a slot sees running() false and a cancel() from it does
    // nothing.
    m_phase = Phase::Done;
    closePrinter(whole);
    emit finished(whole);
}

void PagedPrint::closePrinter(bool whole) {
    if (m_painter) {
        // Before the painter ends, since ending it completes the document.
        if (!whole) m_printer->abort();
        m_painter->end();
        m_painter.reset();
        // A file is whole or not there: what a cancel leaves is of no use.
        if (!whole && m_printer->outputFormat() == QPrinter::PdfFormat &&
            !m_printer->outputFileName().isEmpty())
            QFile::remove(m_printer->outputFileName());
    }
}
