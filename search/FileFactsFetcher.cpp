#include "FileFactsFetcher.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ResultListModel.h"

// The thread takes one job at a time from the queue, fetches its facts
// without the mutex held and posts them to the fetcher while `owner` is set;
// the fetcher clears `owner` and sets `quit` under the mutex when it goes.
// A thread held up by a file system that does not answer is left to it: it
// finds no one to tell when it returns, and ends.
struct FileFactsFetcher::Shared {
    struct Job {
        std::uint64_t epoch;
        int row;
        std::string path;
        bool forReader;  // asked for by a screen reader: kept whatever is in view
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;               // guarded by mutex
    FileFactsFetcher* owner = nullptr;  // guarded by mutex
    bool quit = false;                  // guarded by mutex

    static void work(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->quit || !shared->jobs.empty(); });
            if (shared->quit) return;
            const Job job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            PathFacts facts;
            const bool found = pathFacts(job.path, facts);
            lock.lock();
            if (FileFactsFetcher* owner = shared->owner)
                QMetaObject::invokeMethod(
                    owner,
                    [owner, job, found, facts] { owner->take(job.epoch, job.row, found, facts); },
                    Qt::QueuedConnection);
        }
    }
};

FileFactsFetcher::FileFactsFetcher(const ResultListModel& model, QObject* parent)
    : QObject(parent), m_model(model) {}

FileFactsFetcher::~FileFactsFetcher() {
    if (!m_shared) return;
    const std::lock_guard hold(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->quit = true;
    m_shared->wake.notify_all();
}

FileFactsFetcher::State FileFactsFetcher::state(int row, PathFacts& facts) const {
    const auto known = m_fetched.find(row);
    if (known == m_fetched.end()) return State::Unknown;
    if (!known->second.found) return State::Gone;
    facts = known->second.facts;
    return State::Known;
}

std::optional<PathFacts> FileFactsFetcher::facts(int row) const {
    PathFacts facts;
    if (state(row, facts) != State::Known) return std::nullopt;
    return facts;
}

bool FileFactsFetcher::started() {
    if (m_shared) return true;
    auto shared = std::make_shared<Shared>();
    shared->owner = this;
    try {
        std::thread([shared] { Shared::work(shared); }).detach();
    } catch (...) {
        return false;  // no thread to be had: the columns stay empty
    }
    m_shared = std::move(shared);
    return true;
}

bool FileFactsFetcher::wanted(int row) const {
    return row >= 0 && row < m_model.lineCount() && m_model.isResult(row) &&
           !m_fetched.contains(row) && !m_asked.contains(row);
}

void FileFactsFetcher::want(int first, int last) {
    if (!started()) return;
    bool added = false;
    {
        const std::lock_guard hold(m_shared->mutex);
        std::erase_if(m_shared->jobs, [&](const Shared::Job& job) {
            const bool out = !job.forReader && (job.row < first || job.row > last);
            if (out) m_asked.erase(job.row);
            return out;
        });
        for (int row = std::max(first, 0); row <= last && row < m_model.lineCount(); ++row) {
            if (!wanted(row)) continue;
            m_shared->jobs.push_back({m_epoch, row, std::string(m_model.line(row)), false});
            m_asked.insert(row);
            added = true;
        }
    }
    if (added) m_shared->wake.notify_one();
}

// Ahead of the rows in view: the reader is waiting for this one.
void FileFactsFetcher::wantForReader(int row) {
    if (!wanted(row) || !started()) return;
    {
        const std::lock_guard hold(m_shared->mutex);
        m_shared->jobs.push_front({m_epoch, row, std::string(m_model.line(row)), true});
        m_asked.insert(row);
    }
    m_shared->wake.notify_one();
}

void FileFactsFetcher::forget() {
    ++m_epoch;
    if (m_shared) {
        const std::lock_guard hold(m_shared->mutex);
        m_shared->jobs.clear();
    }
    m_fetched.clear();
    m_asked.clear();
}

void FileFactsFetcher::take(std::uint64_t epoch, int row, bool found, const PathFacts& facts) {
    if (epoch != m_epoch) return;
    m_asked.erase(row);
    m_fetched[row] = {found, facts};
    emit arrived(row);
}
