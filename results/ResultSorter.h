#pragma once

#include <QObject>

#include "DetachedJob.h"
#include "ResultOrder.h"

class FileFactsFetcher;
class ResultListModel;

/// Sorts the result list off the window's thread: the lines and what is
/// known of their files are taken as they stand, the facts a sort by date
/// or size lacks are fetched, the order is made, and the model shows it,
/// with the facts it was made by, which the columns then show. A sort of a
/// million rows takes a moment; the window goes on meanwhile.
class ResultSorter : public QObject {
    Q_OBJECT
public:
    ResultSorter(ResultListModel& model, FileFactsFetcher& fetcher, QObject* parent = nullptr);
    ~ResultSorter() override;

    /// Sorts by `key`; a sort still being made is dropped. Found order
    /// ascending is the order the lines came in, shown at once.
    void sort(SortKey key, bool descending);
    /// Drops a sort still being made: the order stays as it is.
    void cancel();
    bool sorting() const { return m_job != nullptr; }

signals:
    /// The model shows the order asked for last.
    void sorted();

private:
    using Job = DetachedJob<ResultSorter>;
    struct Made;
    void take(const Job::Pointer& job, Made& made);

    ResultListModel& m_model;
    FileFactsFetcher& m_fetcher;
    Job::Pointer m_job;  // the sort being made, which alone is shown
};
