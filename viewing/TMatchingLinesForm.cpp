#include "TMatchingLinesForm.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <chrono>
#include <cmath>

#include "KeptWindowSizes.h"
#include "LineAroundText.h"
#include "LineWidthGauge.h"
#include "MatchingLinesModel.h"
#include "TEditorForm.h"

namespace {

// Lines found are handed over at most this often: the list takes each
// hand-over in one go, and the first lines go at once.
constexpr auto HandOver = std::chrono::milliseconds(50);

// The width of the row that shows `line`, at least as wide as it is drawn in
// `gauge`'s font, whatever that font's pitch; `inPart`: the row shows only a
// part of the line. A line too short to be cut, and not cut by the reading,
// is measured from its bytes: its row shows them as they are.
qreal rowWidth(const MatchingLine& line, LineWidthGauge& gauge, bool& inPart) {
    if (line.text.size() <= static_cast<std::size_t>(LineAroundTextChars) && !line.elidedBefore &&
        !line.elidedAfter) {
        inPart = false;
        return gauge.span(std::to_string(line.number) + ": ") + gauge.span(line.text);
    }
    const QByteArray row = MatchingLinesModel::rowText(line, &inPart).toUtf8();
    return gauge.span(std::string_view(row.constData(), static_cast<std::size_t>(row.size())));
}

QString entryText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

namespace {

// Collects the lines found and hands them over between blocks, until the
// window abandons the reading.
class HandingReceiver : public MatchingLinesReceiver {
public:
    using Post = std::function<void(std::vector<MatchingLine>&)>;
    using Abandoned = std::function<bool()>;
    HandingReceiver(Abandoned abandoned, Post post)
        : m_abandoned(std::move(abandoned)), m_post(std::move(post)) {}

    void receive(MatchingLine&& line) override { m_pending.push_back(std::move(line)); }
    bool blockRead() override {
        if (m_abandoned()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (!m_pending.empty() && (!m_posted || now - m_lastPost >= HandOver)) {
            m_post(m_pending);
            m_posted = true;
            m_lastPost = now;
        }
        return false;
    }
    std::vector<MatchingLine>& pending() { return m_pending; }

private:
    Abandoned m_abandoned;
    Post m_post;
    std::vector<MatchingLine> m_pending;
    // Needed because m_lastPost means nothing before the first post.
    bool m_posted = false;
    std::chrono::steady_clock::time_point m_lastPost;
};

}  // namespace

TMatchingLinesForm::TMatchingLinesForm(const std::string& path, const std::string& text, bool fold,
                                       QWidget* owner, TextFileLoader::Limits limits,
                                       std::size_t archiveLength)
    : QMainWindow(owner),
      m_lines(new MatchingLinesModel(this)),
      m_status(new QLabel(this)),
      m_owner(owner),
      m_path(path),
      m_archiveLength(archiveLength),
      m_text(text),
      m_fold(fold),
      m_limits(limits) {
    m_ui.setupUi(this);
    setWindowTitle(QStringLiteral("Ferrit - Matching lines of ") + entryText(path));
    // The lines are the file's text: in the editor's kind of font, at the
    // size the desktop gives text.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font().pointSizeF());
    m_ui.MatchingLinesList->setFont(fixed);
    m_gauge = std::make_unique<LineWidthGauge>(m_ui.MatchingLinesList->font());
    m_ui.MatchingLinesList->setModel(m_lines);
    m_ui.MatchingLinesList->installEventFilter(this);
    connect(m_ui.MatchingLinesList, &QAbstractItemView::doubleClicked, this,
            &TMatchingLinesForm::MatchingLinesListOnActivate);
    m_status->setObjectName(QStringLiteral("StatusPanel"));
    m_status->setAccessibleName(QStringLiteral("Status"));
    m_ui.StatusBar->addWidget(m_status, 1);
    startReading();
    showStatus();
}

TMatchingLinesForm::~TMatchingLinesForm() { abandonReading(); }

TMatchingLinesForm* TMatchingLinesForm::open(const std::string& path, const std::string& text,
                                             bool fold, QWidget* owner,
                                             TextFileLoader::Limits limits,
                                             std::size_t archiveLength) {
    auto* form = new TMatchingLinesForm(path, text, fold, owner, limits, archiveLength);
    form->setAttribute(Qt::WA_DeleteOnClose);
    keptwindowsizes::restore(form, KeptSettings::Window::MatchingLines);
    form->show();
    return form;
}

void TMatchingLinesForm::startReading() {
    m_reading = Reading::start(this, [path = m_path, archiveLength = m_archiveLength,
                                      reader = MatchingLinesReader(m_text, m_fold, m_limits)](
                                         const Reading::Pointer& reading) {
        // Posts `lines` (taking them) and, at the end, the outcome.
        const auto post = [&reading](std::vector<MatchingLine>& lines,
                                     const std::optional<MatchingLinesOutcome>& outcome) {
            Reading::post(
                reading, [taken = std::move(lines), outcome](TMatchingLinesForm* form,
                                                             const Reading::Pointer& done) mutable {
                    form->arrived(done, taken, outcome);
                });
            lines.clear();
        };
        HandingReceiver receiver(
            [&reading] { return reading->dropped(); },
            [&post](std::vector<MatchingLine>& lines) { post(lines, std::nullopt); });
        const MatchingLinesOutcome outcome = reader.read(path, receiver, archiveLength);
        post(receiver.pending(), outcome);
    });
    if (!m_reading)  // no thread to be had: nothing is read
        m_outcome =
            MatchingLinesOutcome{MatchingLinesOutcome::End::ReadFailed, {}, false, false, false};
}

void TMatchingLinesForm::abandonReading() {
    if (!m_reading) return;
    m_reading->letGo();
    m_reading.reset();
}

void TMatchingLinesForm::arrived(const Reading::Pointer& reading, std::vector<MatchingLine>& lines,
                                 const std::optional<MatchingLinesOutcome>& outcome) {
    if (reading != m_reading) return;
    fitRows(lines);
    m_lines->append(std::move(lines));
    // The first row is current from the start, as the keys expect.
    QListView* list = m_ui.MatchingLinesList;
    if (!list->currentIndex().isValid() && m_lines->rowCount() > 0)
        list->setCurrentIndex(m_lines->index(0));
    if (outcome) {
        m_outcome = outcome;
        m_reading.reset();
    }
    showStatus();
}

// Every row as wide as the widest, so that the list scrolls to the end of
// each; the widths are summed from the characters' advances, without laying
// the rows out.
void TMatchingLinesForm::fitRows(const std::vector<MatchingLine>& lines) {
    qreal widest = m_widest;
    for (const MatchingLine& line : lines) {
        bool inPart = false;
        widest = std::max(widest, rowWidth(line, *m_gauge, inPart));
        m_shownInPart = m_shownInPart || inPart;
    }
    if (widest == m_widest && m_lines->rowCount() > 0) return;
    m_widest = widest;
    QListView* list = m_ui.MatchingLinesList;
    const int height = QFontMetrics(list->font()).height() + 4;
    list->setGridSize(QSize(static_cast<int>(std::ceil(m_widest)) + 8, height));
}

void TMatchingLinesForm::showStatus() {
    const QLocale locale;
    const int count = m_lines->rowCount();
    QStringList parts;
    if (m_outcome && m_outcome->end == MatchingLinesOutcome::End::CannotOpen) {
        parts << QStringLiteral("Cannot read the file: ") +
                     QString::fromStdString(m_outcome->failure);
    } else if (!m_outcome) {
        parts << QStringLiteral("Reading... %1 found").arg(locale.toString(count));
    } else {
        parts << (count == 0 ? QStringLiteral("No line holds the text")
                  : count == 1
                      ? QStringLiteral("1 line holds the text")
                      : QStringLiteral("%1 lines hold the text").arg(locale.toString(count)));
        if (m_outcome->end == MatchingLinesOutcome::End::ReadFailed)
            parts << QStringLiteral("Read error");
    }
    if (m_outcome) {
        parts << TextFileLoader::cutNotices(m_limits, m_outcome->pastByteLimit,
                                            m_outcome->pastLineLimit);
        if (m_outcome->elided || m_shownInPart) parts << QStringLiteral("Long lines shown in part");
    }
    const QString status = parts.join(QStringLiteral("; "));
    m_status->setText(status);
    m_status->setToolTip(status);
}

void TMatchingLinesForm::MatchingLinesListOnActivate() {
    const QModelIndex current = m_ui.MatchingLinesList->currentIndex();
    if (!current.isValid()) return;
    const std::int64_t number = m_lines->number(current.row());
    TEditorForm::open(m_path, m_owner ? m_owner : this, m_limits, static_cast<int>(number),
                      m_archiveLength);
}

bool TMatchingLinesForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.MatchingLinesList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad's key. Returning true keeps the list from handling the press as
        // well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MatchingLinesListOnActivate();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMatchingLinesForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    keptwindowsizes::keep(this, KeptSettings::Window::MatchingLines);
}

void TMatchingLinesForm::closeEvent(QCloseEvent* event) {
    abandonReading();
    event->accept();
}
