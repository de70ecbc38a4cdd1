#include "ResultColumns.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "FileFactsFetcher.h"
#include "InParts.h"
#include "ResultListModel.h"

namespace {

constexpr int EndMargin = 3;  // as the path's margin at the line's start

// A value as wide as most: the columns start this wide, and grow when a
// wider value comes.
constexpr std::int64_t TypicalSize = 999'999;

}  // namespace

ResultColumns::ResultColumns(const ResultListModel& model, QWidget* list)
    : QObject(list), m_model(model), m_list(list), m_fetcher(new FileFactsFetcher(model, this)) {
    connect(m_fetcher, &FileFactsFetcher::arrived, this, &ResultColumns::take);
    QAccessible::installActivationObserver(this);
}

ResultColumns::~ResultColumns() {
    QAccessible::removeActivationObserver(this);
    if (m_copy) m_copy->letGo();
    if (m_rowsJob) m_rowsJob->letGo();
}

void ResultColumns::setChoice(ResultColumnChoice choice) {
    if (choice.date == m_choice.date && choice.size == m_choice.size) return;
    m_choice = choice;
    measure();
    fetchAheadForReader();
}

// A reader reads a row's name and its description at once, also of a row
// never in view: the values must be there before it asks. Asking fetches
// them too, but they come after the first read.
void ResultColumns::accessibilityActiveChanged(bool active) {
    m_readerActive = active;
    fetchAheadForReader();
}

void ResultColumns::fetchAheadForReader() {
    m_fetcher->fetchAhead(m_readerActive && m_choice.any());
}

int ResultColumns::gap() const { return 2 * m_list->fontMetrics().averageCharWidth(); }

void ResultColumns::measure() {
    if (m_dateWidth >= 0) return;
    const QFontMetrics metrics = m_list->fontMetrics();
    const QLocale locale = m_list->locale();
    // Dates differ in width by their digits and the hour's: the widest of a few.
    m_dateWidth = 0;
    for (const std::int64_t seconds : {946'684'799LL, 1'007'161'199LL, 978'307'200LL + 36'000})
        m_dateWidth =
            std::max(m_dateWidth, metrics.horizontalAdvance(columnDateText(locale, seconds)));
    m_sizeWidth = metrics.horizontalAdvance(columnSizeText(locale, TypicalSize));
}

int ResultColumns::width() const {
    if (!m_choice.any()) return 0;
    int width = EndMargin;
    if (m_choice.date) width += gap() + m_dateWidth;
    if (m_choice.size) width += gap() + m_sizeWidth;
    return width;
}

QString ResultColumns::dateText(int row) const {
    const std::optional<PathFacts> facts = m_fetcher->facts(row);
    return facts ? columnDateText(m_list->locale(), facts->Modified) : QString();
}

QString ResultColumns::sizeText(int row) const {
    const std::optional<PathFacts> facts = m_fetcher->facts(row);
    return facts ? columnSizeText(m_list->locale(), facts->Size) : QString();
}

void ResultColumns::draw(QPainter& painter, int row, const QRect& area) const {
    if (!m_choice.any() || !m_model.isResult(row)) return;
    const std::optional<PathFacts> facts = m_fetcher->facts(row);
    if (!facts) return;
    const Qt::LayoutDirection direction = m_list->layoutDirection();
    const QLocale locale = m_list->locale();
    // A value reads in its locale's direction, whichever way the list runs.
    const int reading = locale.textDirection() == Qt::RightToLeft ? Qt::TextForceRightToLeft
                                                                  : Qt::TextForceLeftToRight;
    int x = area.left();
    const auto column = [&](int width, const QString& text, Qt::Alignment alignment) {
        x += gap();
        const QRect cell(x, area.top(), width, area.height());
        x += width;
        painter.drawText(QStyle::visualRect(direction, area, cell),
                         QStyle::visualAlignment(direction, alignment) | Qt::AlignVCenter |
                             Qt::TextSingleLine | reading,
                         text);
    };
    if (m_choice.date) column(m_dateWidth, columnDateText(locale, facts->Modified), Qt::AlignLeft);
    if (m_choice.size) column(m_sizeWidth, columnSizeText(locale, facts->Size), Qt::AlignRight);
}

void ResultColumns::want(int first, int last) {
    if (!m_choice.any()) return;
    m_inView = {first, last};
    const int end = std::min(last + 1, m_model.lineCount());
    for (int row = std::max(first, 0); row < end; ++row) {
        const auto index = static_cast<std::size_t>(m_model.foundIndex(row));
        if (index < m_unmeasured.size() && m_unmeasured[index]) {
            m_unmeasured[index] = false;
            widen(row);
        }
    }
    m_fetcher->want(first, last);
}

void ResultColumns::forget() {
    m_fetcher->forget();
    m_unmeasured.clear();
    m_dateWidth = m_sizeWidth = -1;
    measure();
}

void ResultColumns::fontChanged() {
    m_dateWidth = m_sizeWidth = -1;
    measure();
    emit widthChanged();
}

// A column grows to the widest value it has shown, measured as it comes
// into view: measuring takes longer than the rest of a row's values, and
// the values of a long list fetched for a reader need no room until shown.
void ResultColumns::take(int row) {
    if (row >= m_inView.first && row <= m_inView.second) {
        widen(row);
    } else {
        const auto index = static_cast<std::size_t>(m_model.foundIndex(row));
        if (index >= m_unmeasured.size()) m_unmeasured.resize(index + 1);
        m_unmeasured[index] = true;
    }
    emit arrived(row);
}

void ResultColumns::widen(int row) {
    const QFontMetrics metrics = m_list->fontMetrics();
    const int date = metrics.horizontalAdvance(dateText(row));
    const int size = metrics.horizontalAdvance(sizeText(row));
    const bool grew = date > m_dateWidth || size > m_sizeWidth;
    m_dateWidth = std::max(m_dateWidth, date);
    m_sizeWidth = std::max(m_sizeWidth, size);
    if (grew && m_choice.any()) emit widthChanged();
}

QStringList ResultColumns::spokenColumns(int row) {
    if (!m_choice.any() || !m_model.isResult(row)) return {};
    PathFacts facts;
    if (m_fetcher->state(row, facts) == FileFactsFetcher::State::Unknown)
        m_fetcher->wantForReader(row);
    QStringList texts;
    if (m_choice.date) texts << dateText(row);
    if (m_choice.size) texts << sizeText(row);
    return texts;
}

// A job's lines: handed over as bytes, with what is known of each file.
struct ResultColumns::JobLines {
    struct Row {
        std::size_t end;  // of its bytes in `bytes`
        FileFactsFetcher::State state;
        PathFacts facts;
        bool result;  // a found file, not a note
    };
    std::string bytes;
    std::vector<Row> rows;

    std::string_view line(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : rows[i - 1].end;
        return std::string_view(bytes.data() + begin, rows[i].end - begin);
    }
    QString text(std::size_t i) const {
        const std::string_view bytes = line(i);
        return QFile::decodeName(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    std::optional<PathFacts> factsOf(std::size_t i) const {
        return rows[i].state == FileFactsFetcher::State::Known ? std::optional(rows[i].facts)
                                                               : std::nullopt;
    }
};

std::shared_ptr<ResultColumns::JobLines> ResultColumns::jobLines(int rows) const {
    auto lines = std::make_shared<JobLines>();
    std::size_t size = 0;
    for (int row = 0; row < rows; ++row) size += m_model.line(row).size();
    lines->bytes.reserve(size);
    lines->rows.resize(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        lines->bytes += m_model.line(row);
        JobLines::Row& info = lines->rows[static_cast<std::size_t>(row)];
        info.end = lines->bytes.size();
        info.state = FileFactsFetcher::State::Unknown;
        info.result = m_model.isResult(row);
    }
    m_fetcher->eachFetched([&](int row, FileFactsFetcher::State state, const PathFacts& facts) {
        if (row >= rows) return;
        lines->rows[static_cast<std::size_t>(row)].state = state;
        lines->rows[static_cast<std::size_t>(row)].facts = facts;
    });
    return lines;
}

// The facts first, in parts on threads of their own: a look-up each, the
// system's work, which runs side by side. A job dropped for a later request
// ends early.
void ResultColumns::fetchMissing(JobLines& lines, const CopyJob& job) {
    const std::size_t count = lines.rows.size();
    const auto fetch = [&](std::size_t first, std::size_t last) {
        PathFactsReader reader;
        for (std::size_t i = first; i < last; ++i) {
            if (i % 1024 == 0 && job.dropped()) return;
            JobLines::Row& row = lines.rows[i];
            if (row.state == FileFactsFetcher::State::Unknown && row.result)
                row.state = reader.read(std::string(lines.line(i)), row.facts)
                                ? FileFactsFetcher::State::Known
                                : FileFactsFetcher::State::Gone;
        }
    };
    inParts(count, fetch);
}

// The rest is fetched and every row formatted off the window's thread. A
// million rows take a few seconds, while the window goes on.
void ResultColumns::copyAll(int rows, std::function<void(const QString&)> done) {
    std::shared_ptr<JobLines> lines = jobLines(rows);
    cancelCopy();
    m_copied = std::move(done);
    m_copy = CopyJob::start(
        this, [lines, locale = m_list->locale(), choice = m_choice](const CopyJob::Pointer& job) {
            fetchMissing(*lines, *job);
            // Then the texts, on this thread alone: formatting a date takes
            // locks of the system's and Qt's that threads side by side would
            // contend for.
            QString text;
            for (std::size_t i = 0; i < lines->rows.size(); ++i) {
                if (i % 1024 == 0 && job->dropped()) return;
                if (i > 0) text += u'\n';
                text += copiedRowText(locale, choice, lines->text(i), lines->rows[i].result,
                                      lines->factsOf(i));
            }
            CopyJob::post(job, [text = std::move(text)](ResultColumns* columns,
                                                        const CopyJob::Pointer& done) {
                columns->copied(done, text);
            });
        });
}

// As Copy All, but a row at a time, each column apart, and fetching nothing
// where no column is shown.
void ResultColumns::rowsAsShown(int rows, std::function<void(ShownRows)> done) {
    std::shared_ptr<JobLines> lines = jobLines(rows);
    cancelRows();
    m_rowsDone = std::move(done);
    m_rowsJob = CopyJob::start(
        this, [lines, locale = m_list->locale(), choice = m_choice](const CopyJob::Pointer& job) {
            if (choice.any()) fetchMissing(*lines, *job);
            auto shown = std::make_shared<std::vector<ShownRow>>(lines->rows.size());
            for (std::size_t i = 0; i < lines->rows.size(); ++i) {
                if (i % 1024 == 0 && job->dropped()) return;
                ShownRow& row = (*shown)[i];
                row.text = lines->text(i);
                if (!lines->rows[i].result) continue;
                const std::optional<PathFacts> facts = lines->factsOf(i);
                if (choice.date)
                    row.columns << (facts ? columnDateText(locale, facts->Modified) : QString());
                if (choice.size)
                    row.columns << (facts ? columnSizeText(locale, facts->Size) : QString());
            }
            CopyJob::post(job, [shown = std::move(shown)](ResultColumns* columns,
                                                          const CopyJob::Pointer& done) {
                if (done != columns->m_rowsJob) return;
                columns->m_rowsJob.reset();
                if (columns->m_rowsDone) std::exchange(columns->m_rowsDone, {})(shown);
            });
        });
}

void ResultColumns::cancelRows() {
    if (m_rowsJob) m_rowsJob->letGo();
    m_rowsJob.reset();
    m_rowsDone = {};
}

void ResultColumns::cancelCopy() {
    if (m_copy) m_copy->letGo();
    m_copy.reset();
    m_copied = {};
}

void ResultColumns::copied(const CopyJob::Pointer& job, const QString& text) {
    if (job != m_copy) return;
    m_copy.reset();
    if (m_copied) std::exchange(m_copied, {})(text);
}
