// One search run of the search window, and the window's side of the engine's
// reports.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "FieldHistory.h"
#include "FileField.h"
#include "KeptSettings.h"
#include "MemoryReserve.h"
#include "OutOfMemoryExit.h"
#include "ResultLineTip.h"
#include "ResultListModel.h"
#include "SearchEngine.h"
#include "SummaryLabel.h"
#include "SummaryLine.h"
#include "SystemClock.h"
#include "TSearchForm.h"

namespace {

// Progress is repainted once this much time has passed since its last paint:
// a paint per file would cost more than the walk itself, and nobody can tell
// 20 ms from "at once".
constexpr std::int64_t ProgressPaintMs = 20;
constexpr std::int64_t DispatchIntervalMs = 20;

// The progress clock is asked for every entry and every block read, so it is
// the cheap one; it moves in steps, and a paint is due a step early rather
// than a step late.
std::int64_t progressPaintInterval() {
    return std::max<std::int64_t>(1, ProgressPaintMs - systemclock::cheapClockStep());
}

// Under a limit on the address space, what is kept back while a search runs
// for the boxes that say what it could not do: by then the search has
// usually taken all the rest.
MemoryReserve& boxReserve() {
    static MemoryReserve reserve;
    return reserve;
}

// The toolkit is built without exceptions: memory it could not have leaves it
// half unwound (its locks held, its state torn), and nothing more can be
// shown. The program ends, saying why.
template <typename Work>
void inToolkit(const Work& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        outofmemory::end();
    }
}

// The box that tells a failure: `text` followed by `path` (never read as
// markup), and the buttons `captions`, the last the default; the index of
// the one chosen. Made, texts included, with the reserve let go of.
int failureBox(QWidget* parent, QStringView text, const std::string& path,
               std::initializer_list<QStringView> captions) {
    const MemoryReserve::Spent room(boxReserve());
    int chosen = static_cast<int>(captions.size()) - 1;
    inToolkit([&] {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), QString(),
                        QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(text.toString() + QFile::decodeName(QByteArray::fromStdString(path)));
        // One role for all keeps them in this order whatever the desktop's
        // button layout.
        QList<QPushButton*> buttons;
        for (const QStringView caption : captions)
            buttons << box.addButton(caption.toString(), QMessageBox::ActionRole);
        box.setDefaultButton(buttons.back());
        box.exec();
        const auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        if (clicked != buttons.end()) chosen = static_cast<int>(clicked - buttons.begin());
    });
    return chosen;
}

// While a search runs, brings the window up to date before any user input
// is handled: what the user acts on is what the search has found so far.
class InputFlush : public QObject {
public:
    explicit InputFlush(std::function<void()> flush) : m_flush(std::move(flush)) {
        qApp->installEventFilter(this);
    }
    ~InputFlush() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::ContextMenu:
            case QEvent::Shortcut:
                m_flush();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_flush;
};

}  // namespace

QList<QWidget*> TSearchForm::inputControls() const {
    return {m_ui.FileComboBox, m_ui.TextComboBox, m_ui.IncludeSubsCheckBox, m_ui.IgnoreCaseCheckBox,
            m_ui.SearchButton, m_ui.AfterEdit,    m_ui.BeforeEdit};
}

bool TSearchForm::isInputControl(const QWidget* widget) const {
    for (QWidget* control : inputControls())
        if (control == widget || control->isAncestorOf(widget)) return true;
    return false;
}

void TSearchForm::setInputControlsEnabled(bool enabled) {
    for (QWidget* control : inputControls()) control->setEnabled(enabled);
}

void TSearchForm::SearchButtonOnClick() {
    if (m_running) return;  // the disabled Search button is the guard; this is the backstop
    // The click left a date field with a bad entry, and the focus is on its
    // way back there: no search without the bound the field shows. (A press
    // and release that arrive together get here before the focus is back.)
    if (RestoringFocus) return;
    m_running = true;
    // Disabling the control that has the focus would pass the focus along the
    // tab chain through the date fields (filling them with their template);
    // Stop takes it for the run instead, and it comes back afterwards.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool focusLocked = focused && isInputControl(focused);
    if (focusLocked) m_ui.StopButton->setFocus(Qt::OtherFocusReason);
    setInputControlsEnabled(false);
    m_criteria.Recursion = m_ui.IncludeSubsCheckBox->isChecked();
    m_criteria.SearchArchives = m_ui.ArchivesMI->isChecked();
    StopSearch = false;
    m_searchCutShort = false;
    DirCount = FileCount = MatchCount = 0;
    m_results->clear();
    m_summaryLabel->setSummary(QString());
    m_ui.ResultLabel->repaint();

    FileField parts = splitFileField(fileFieldBytes());
    m_criteria.SearchRoot = std::move(parts.root);
    m_criteria.SearchMask = std::move(parts.mask);
    CheckString = m_ui.TextComboBox->currentText().toStdString();
    m_criteria.SearchString =
        m_ui.IgnoreCaseCheckBox->isChecked() ? foldAsciiUpper(CheckString) : CheckString;
    SearchFiles = !m_criteria.SearchString.empty();
    m_searchFolds = m_ui.IgnoreCaseCheckBox->isChecked();
    m_ui.ListBox->lineTip().setSearch(m_criteria.SearchString, m_searchFolds,
                                      m_criteria.SearchArchives);
    applyLimits();
    // Every search, also one stopped, puts its texts at the top of the lists.
    fieldhistory::add(m_ui.FileComboBox, m_ui.FileComboBox->currentText());
    fieldhistory::add(m_ui.TextComboBox, m_ui.TextComboBox->currentText());
    if (m_kept) {
        m_kept->addToHistory(KeptSettings::History::File, m_ui.FileComboBox->currentText());
        m_kept->addToHistory(KeptSettings::History::Text, m_ui.TextComboBox->currentText());
    }

    if (!m_criteria.SearchMask.empty()) {
        m_lookingAtShown = true;
        m_lastProgressPaint = systemclock::cheapMilliseconds();
        StartTime = systemclock::monotonicMilliseconds();
        m_lastDispatch = StartTime - DispatchIntervalMs;  // the first directory dispatches
        {
            const InputFlush upToDate([this] { showProgress(); });
            boxReserve().take();
            // No memory for the engine itself: the search cannot begin, as
            // the walk says when it cannot go on.
            try {
                SearchEngine engine(m_criteria, *this);
                engine.setThreads(SearchEngine::defaultThreads());
                engine.run();
                DirCount = engine.counters().DirCount;
                FileCount = engine.counters().FileCount;
                MatchCount = engine.counters().MatchCount;
            } catch (const std::bad_alloc&) {
                cannotGoOn(m_criteria.SearchRoot.empty() ? std::string(".") : m_criteria.SearchRoot,
                           Shortage::Memory);
            }
            boxReserve().letGo();
        }
        StopTime = systemclock::monotonicMilliseconds();
        inToolkit([this] { showProgress(); });
    }
    DeltaTime = StopTime - StartTime;
    const std::int64_t SearchSecs = DeltaTime / 1000;
    // A search that could not go on keeps the summary of what it did, and
    // says that it is not the whole.
    QString summary =
        QString::fromStdString(summaryLine({DirCount, FileCount, MatchCount}, SearchSecs));
    if (m_searchCutShort) summary += QStringLiteral(" (incomplete)");
    m_summaryLabel->setSummary(summary);
    setInputControlsEnabled(true);
    m_running = false;
    updateResultMenu();
    if (const auto [field, caret] = std::exchange(m_focusReturn, {nullptr, 0}); field)
        returnFocus(field, caret);  // owed to a bad date entry left by the click that ran this
    else if (focusLocked && focused && QApplication::focusWidget() == m_ui.StopButton)
        focused->setFocus(Qt::OtherFocusReason);
    if (m_closeRequested) close();
}

void TSearchForm::StopButtonOnClick() { StopSearch = true; }

// Pending events are dispatched when the walk enters a directory and between
// the blocks of a file being scanned, but not again within 20 ms of the last
// dispatch. What a dispatch paints is up to date: the progress line names the
// entry looked at last. A paint of the line costs a few tenths of a
// millisecond, which at a dispatch every 2 ms was a tenth of a names-only
// run; 20 ms is the line's own paint interval, and a Stop 20 ms later is the
// same to a person.
void TSearchForm::dispatchEventsWhenDue() {
    if (systemclock::monotonicMilliseconds() - m_lastDispatch < DispatchIntervalMs) return;
    inToolkit([this] {
        showLookingAt();
        QCoreApplication::processEvents();
    });
    m_lastDispatch = systemclock::monotonicMilliseconds();
}

bool TSearchForm::enterDirectory() {
    paintProgressWhenDue();
    dispatchEventsWhenDue();
    return StopSearch;
}

// A file can be slow to read, or not answer at all (a dead network mount):
// Stop and Close must be clickable in the middle of it, and the progress line
// keeps naming it. Stop lets the directory being shown finish whole, its
// files being read included; Close and Abort end the program, so every scan
// ends here and nothing is waited for.
bool TSearchForm::closeRequested() {
    paintProgressWhenDue();
    dispatchEventsWhenDue();
    return m_closeRequested;
}

void TSearchForm::lookingAt(const std::string& path) {
    m_lookingAt = path;
    m_lookingAtShown = false;
    paintProgressWhenDue();
}

// Every result inserted into the view costs it a new layout and a paint of
// the list; doing that per directory made a large run many times slower
// than the walk. Progress is shown once 20 ms have passed since it was last
// painted instead, whether the entries come fast or one slow file at a time
// (the scan asks between its blocks whether to stop, and so comes here);
// user input (see InputFlush) sees it up to date.
void TSearchForm::paintProgressWhenDue() {
    const std::int64_t now = systemclock::cheapMilliseconds();
    if (now - m_lastProgressPaint < progressPaintInterval()) return;
    inToolkit([this] {
        showProgress();
        m_ui.DirLabel->repaint();
    });
    m_lastProgressPaint = now;
}

// Brings the progress line and the result list up to date.
void TSearchForm::showProgress() {
    showLookingAt();
    m_results->flush();
}

void TSearchForm::showLookingAt() {
    if (m_lookingAtShown) return;
    m_ui.DirLabel->setText(QStringLiteral("Searching:- ") +
                           QFile::decodeName(QByteArray::fromStdString(m_lookingAt)));
    m_lookingAtShown = true;
}

void TSearchForm::matched(const std::string& path) { m_results->append(path); }

bool TSearchForm::foldCase() { return m_ui.IgnoreCaseCheckBox->isChecked(); }

void TSearchForm::matchedMember(const std::string& entry, std::size_t archiveLength) {
    m_results->appendMember(entry, archiveLength);
}

// The archive's name and the library's words, in the scan failure's box.
SearchListener::FailureAnswer TSearchForm::archiveFailed(const std::string& path,
                                                         const std::string& message) {
    return scanFailed(path + ": " + message);
}

SearchListener::FailureAnswer TSearchForm::scanFailed(const std::string& path) {
    // The box dispatches events: the list and progress line are brought up to date.
    inToolkit([this] { showProgress(); });
    // Enter goes on; ending the program takes a deliberate choice.
    if (failureBox(this, u"An error occurred searching ", path, {u"&Abort", u"&Ignore"}) != 0)
        return FailureAnswer::Ignore;
    // Abort ends the program as Close does: the walk unwinds, then the run closes the window.
    StopSearch = true;
    m_closeRequested = true;
    return FailureAnswer::Abort;
}

// Nothing after `path` is searched, whatever the answer: the box offers none
// but OK, and the summary says the search is not complete.
void TSearchForm::cannotGoOn(const std::string& path, Shortage why) {
    m_searchCutShort = true;
    inToolkit([this] { showProgress(); });
    failureBox(this,
               why == Shortage::Memory
                   ? u"Not enough memory to go on: the search stopped at "
                   : u"No thread could be started for the search: it stopped at ",
               path, {u"OK"});
}
