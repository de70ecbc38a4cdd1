/*
 * Sorts in three steps: sort() copies the lines and the known facts, a job completes the facts and
 * makes the order from that copy, and take() gives both to the fetcher and the model. m_job names
 * the one job whose result counts; cancel() clears it, and a new sort or the clearing of the model
 * calls cancel(), so a late result is discarded. Found order ascending needs no job and is set at
 * once.
 */
#include "ResultSorter.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "FileFactsFetcher.h"
#include "InParts.h"
#include "PathFacts.h"
#include "ResultListModel.h"

struct ResultSorter::Made {
    SortKey key;
    bool descending;
    SortRows rows;
    std::vector<FileFactsFetcher::Fetched> facts;  // by found index, for date and size
    std::vector<int> order;
};

ResultSorter::ResultSorter(ResultListModel& model, FileFactsFetcher& fetcher, QObject* parent)
    : QObject(parent), m_model(model), m_fetcher(fetcher) {
    // An order made from the old lines would not fit the list after it is cleared.
    connect(&m_model, &ResultListModel::cleared, this, &ResultSorter::cancel);
}

ResultSorter::~ResultSorter() { cancel(); }

void ResultSorter::cancel() {
    if (m_job) m_job->letGo();
    m_job.reset();
}

void ResultSorter::sort(SortKey key, bool descending) {
    cancel();
    if (key == SortKey::Found && !descending) {
        m_model.setOrder({});
        emit sorted();
        return;
    }
    auto made = std::make_shared<Made>();
    made->key = key;
    made->descending = descending;
    const int count = m_model.shownCount();
    SortRows& rows = made->rows;
    rows.ends.reserve(static_cast<std::size_t>(count));
    // The bytes in one allocation: a million lines grown into would copy
    // them again and again on the window's thread.
    std::size_t bytes = 0;
    for (int row = 0; row < count; ++row) bytes += m_model.line(row).size();
    rows.bytes.reserve(bytes);
    for (int index = 0; index < count; ++index) {
        // Rows are gathered by found index, whatever order is shown now, so the numbers in the
        // finished order are found indexes too.
        const int row = m_model.rowOfFound(index);
        rows.append(m_model.line(row), !m_model.isResult(row));
    }
    // What the columns have fetched; the rest is fetched off this thread.
    if (key == SortKey::Date || key == SortKey::Size) made->facts = m_fetcher.fetchedByFoundIndex();
    // The job captures `made` and not the model, which may change while it runs.
    m_job = Job::start(this, [made](const Job::Pointer& job) {
        const std::size_t count = made->rows.size();
        if (made->key == SortKey::Date || made->key == SortKey::Size) {
            made->facts.resize(count);
            const auto fetch = [&](std::size_t first, std::size_t last) {
                PathFactsReader reader;
                for (std::size_t i = first; i < last; ++i) {
                    // Checked at multiples of 1024: a part starting at 1500 first looks at 2048.
                    if (i % 1024 == 0 && job->dropped()) return;
                    FileFactsFetcher::Fetched& fact = made->facts[i];
                    const bool note = i < made->rows.notes.size() && made->rows.notes[i];
                    // Facts already Known or Gone are kept, and a note has no file to read.
                    if (fact.state != FileFactsFetcher::State::Unknown || note) continue;
                    fact.state = reader.read(std::string(made->rows.entry(i)), fact.facts)
                                     ? FileFactsFetcher::State::Known
                                     : FileFactsFetcher::State::Gone;
                }
            };
            inParts(count, fetch);
            made->rows.facts.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const FileFactsFetcher::Fetched& fact = made->facts[i];
                made->rows.facts[i] = {fact.state == FileFactsFetcher::State::Known,
                                       fact.facts.Modified, fact.facts.Size};
            }
        }
        // A dropped fetch leaves facts missing, so nothing may be sorted by them.
        if (job->dropped()) return;
        // A sort dropped for a later one ends early.
        made->order =
            sortedOrder(made->rows, made->key, made->descending, [&job] { return job->dropped(); });
        if (job->dropped()) return;
        Job::post(job, [made](ResultSorter* sorter, const Job::Pointer& done) {
            sorter->take(done, *made);
        });
    });
    if (!m_job) emit sorted();  // no thread to be had: the order stays
}

void ResultSorter::take(const Job::Pointer& job, Made& made) {
    // A result posted before its job was dropped can still arrive; it no longer matches m_job.
    if (job != m_job) return;
    // Cleared first, so sorting() is already false for whoever hears sorted().
    m_job.reset();
    if (!made.facts.empty()) m_fetcher.adopt(std::move(made.facts));
    // Notes added meanwhile come last, as they came.
    for (int index = static_cast<int>(made.order.size()); index < m_model.lineCount(); ++index)
        made.order.push_back(index);
    m_model.setOrder(std::move(made.order));
    emit sorted();
}
