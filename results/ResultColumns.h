#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "DetachedJob.h"
#include "ResultColumnTexts.h"

class FileFactsFetcher;
class QPainter;
class QRect;
class ResultListModel;

/// A row as the list shows it: its text, and for a result the text of each
/// column shown (empty where the file's facts are not known).
struct ShownRow {
    QString text;
    QStringList columns;
};
using ShownRows = std::shared_ptr<const std::vector<ShownRow>>;

/// The date and size columns of the result list: which are shown, how wide
/// they are, what each row shows in them. The list paints them right of
/// each path (left of it in a right-to-left list); they are never part of a
/// line's text. Their values are fetched for the rows in view
/// (FileFactsFetcher), and for every row while an assistive technology is
/// active, so that a screen reader hears them at a row's first read; a
/// column is as wide as the widest value it has shown since the list was
/// cleared, at least as wide as a typical one, so that the columns stay
/// aligned across rows and rarely move.
class ResultColumns : public QObject, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    /// `list` gives the font and the locale.
    ResultColumns(const ResultListModel& model, QWidget* list);
    ~ResultColumns() override;

    void setChoice(ResultColumnChoice choice);
    ResultColumnChoice choice() const { return m_choice; }

    /// Pixels the columns take at the end of a line, their gaps included; 0
    /// with none shown.
    int width() const;
    /// Draws the columns of `row` into `area`, the columns' part of its line,
    /// with the painter's pen. A line that is no result, or a file whose
    /// facts are not known (yet), shows none.
    void draw(QPainter& painter, int row, const QRect& area) const;
    /// The rows `first` to `last` are in view: their values are fetched, and
    /// those that came while out of view are measured (before the rows are
    /// drawn: widthChanged() may follow).
    void want(int first, int last);
    /// The list was cleared.
    void forget();
    /// The font changed: the widths are measured anew.
    void fontChanged();

    /// The columns of `row` as a screen reader gives them, each a part of its
    /// own beside the path: a text for each column shown, in order, empty
    /// while the file's facts are not known; none for a line that is no
    /// result. Facts not known yet are fetched (arrived() tells when they
    /// come), for any row, in view or not.
    QStringList spokenColumns(int row);

    /// Copy All: the first `rows` lines as copiedRowText() gives them, a line
    /// each, handed to `done` once every value missing is fetched (off the
    /// window's thread). A later call drops an earlier one's hand-over.
    /// Without a thread to be had, nothing is copied: copying() is false.
    void copyAll(int rows, std::function<void(const QString&)> done);
    /// Drops a Copy All still being made: it hands nothing over.
    void cancelCopy();
    /// What is known of the rows' files.
    FileFactsFetcher& fetcher() { return *m_fetcher; }

    /// Whether a Copy All is being made.
    bool copying() const { return m_copy != nullptr; }

    /// The first `rows` rows as shown, handed to `done` once every value
    /// missing is fetched (off the window's thread), for a print. A later
    /// call drops an earlier one's hand-over; without a thread, nothing is
    /// handed over: preparingRows() is false.
    void rowsAsShown(int rows, std::function<void(ShownRows)> done);
    void cancelRows();
    bool preparingRows() const { return m_rowsJob != nullptr; }

signals:
    /// A row's values came: it is to be painted again.
    void arrived(int row);
    /// A column grew: the lines' room for their paths changed.
    void widthChanged();

private:
    using CopyJob = DetachedJob<ResultColumns>;
    struct JobLines;
    std::shared_ptr<JobLines> jobLines(int rows) const;
    static void fetchMissing(JobLines& lines, const CopyJob& job);
    void accessibilityActiveChanged(bool active) override;
    /// Every row is fetched while a column is shown and a reader is there.
    void fetchAheadForReader();
    void measure();
    void take(int row);
    void widen(int row);
    int gap() const;
    QString dateText(int row) const;
    QString sizeText(int row) const;
    void copied(const CopyJob::Pointer& job, const QString& text);

    const ResultListModel& m_model;
    QWidget* m_list;
    FileFactsFetcher* m_fetcher;
    ResultColumnChoice m_choice;
    bool m_readerActive = QAccessible::isActive();
    int m_dateWidth = -1;  // -1: to be measured
    int m_sizeWidth = -1;
    std::pair<int, int> m_inView{0, -1};  // the rows last asked for by want()
    std::vector<bool> m_unmeasured;       // by found index: its values came out of view
    CopyJob::Pointer m_copy;              // a copy still being made, which alone is handed over
    std::function<void(const QString&)> m_copied;
    CopyJob::Pointer m_rowsJob;  // rows being prepared for a print
    std::function<void(ShownRows)> m_rowsDone;
};
