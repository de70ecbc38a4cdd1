#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DetachedJob.h"
#include "MatchingLines.h"
#include "TextFileLoader.h"
#include "ui_MatchingLinesForm.h"

class LineWidthGauge;
class MatchingLinesModel;
class QLabel;

/// A window that lists the lines of one found file that hold a content
/// search's text, as "number: text", numbered as the built-in editor's
/// status line counts lines. The file is read on a thread of its own
/// (MatchingLinesReader), with the search's matcher and folding and within
/// the editor's limits; the first lines show as soon as they are found, the
/// status line counts them and says where a limit applied. Enter or a
/// double-click on a line opens the built-in editor on the file at that
/// line. Closing the window ends the reading; each window keeps its own
/// file, text and folding, whatever the searches after it do.
class TMatchingLinesForm : public QMainWindow {
    Q_OBJECT
public:
    /// Lists the lines of `path` that hold `text` (as the search compared
    /// it; `fold`: a-z folded as the search folded them). The editors opened
    /// from it belong to `owner`. With `archiveLength`, `path` is a
    /// member's entry, read from the archive its first bytes name.
    TMatchingLinesForm(const std::string& path, const std::string& text, bool fold,
                       QWidget* owner = nullptr, TextFileLoader::Limits limits = {},
                       std::size_t archiveLength = 0);
    ~TMatchingLinesForm() override;

    /// A new window, shown, that goes when it is closed.
    static TMatchingLinesForm* open(const std::string& path, const std::string& text, bool fold,
                                    QWidget* owner, TextFileLoader::Limits limits = {},
                                    std::size_t archiveLength = 0);

    Ui::MatchingLinesForm& form() { return m_ui; }
    MatchingLinesModel& lines() { return *m_lines; }
    bool reading() const { return m_reading != nullptr; }

public slots:
    /// Opens the built-in editor at the selected line.
    void MatchingLinesListOnActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Reading = DetachedJob<TMatchingLinesForm>;
    void startReading();
    void abandonReading();
    void arrived(const Reading::Pointer& reading, std::vector<MatchingLine>& lines,
                 const std::optional<MatchingLinesOutcome>& outcome);
    void showStatus();
    void fitRows(const std::vector<MatchingLine>& lines);

    Ui::MatchingLinesForm m_ui;
    MatchingLinesModel* m_lines;
    QLabel* m_status;
    QWidget* m_owner;
    std::string m_path;
    std::size_t m_archiveLength;  // of a member's entry
    std::string m_text;
    bool m_fold;
    TextFileLoader::Limits m_limits;
    Reading::Pointer m_reading;  // while the file is being read
    std::optional<MatchingLinesOutcome> m_outcome;
    std::unique_ptr<LineWidthGauge> m_gauge;  // for the rows' font
    qreal m_widest = 0;                       // the widest row's pixel width, or more
    bool m_shownInPart = false;               // a row shows only a part of its line
};
