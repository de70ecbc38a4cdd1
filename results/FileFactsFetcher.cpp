#include "FileFactsFetcher.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ResultListModel.h"

// The thread takes one job at a time from the queue, fetches its facts
// without the mutex held and adds them to `done`; while `owner` is set, the
// first one added to an empty `done` posts a call that hands all of them
// over at once, so that a long list fetched ahead costs the window a call
// for each part, not for each row. The fetcher clears `owner` and sets
// `quit` under the mutex when it goes. A thread held up by a file system
// that does not answer is left to it: it finds no one to tell when it
// returns, and ends.
struct FileFactsFetcher::Shared {
    struct Job {
        std::uint64_t epoch;
        int index;  // found
        std::string path;
        Asked asked;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;               // guarded by mutex
    std::vector<Done> done;             // guarded by mutex
    FileFactsFetcher* owner = nullptr;  // guarded by mutex
    bool quit = false;                  // guarded by mutex

    static void work(const std::shared_ptr<Shared>& shared) {
        // The directory of the last file stays open while jobs follow (rows
        // of one directory come in turn), and is closed before the thread
        // waits: an idle thread holds no file system busy.
        std::optional<PathFactsReader> reader;
        std::unique_lock lock(shared->mutex);
        for (;;) {
            if (shared->jobs.empty() && reader) {
                lock.unlock();
                reader.reset();
                lock.lock();
            }
            shared->wake.wait(lock, [&] { return shared->quit || !shared->jobs.empty(); });
            if (shared->quit) return;
            const Job job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            if (!reader) reader.emplace();
            Done fetched{job.epoch, job.index, false, {}};
            fetched.found = reader->read(job.path, fetched.facts);
            lock.lock();
            FileFactsFetcher* owner = shared->owner;
            if (!owner) continue;
            shared->done.push_back(fetched);
            if (shared->done.size() == 1)
                QMetaObject::invokeMethod(
                    owner, [owner] { owner->takeDone(); }, Qt::QueuedConnection);
        }
    }
};

namespace {

// Rows fetched ahead are queued a few at a time, more as they come: the
// queue holds no copy of a long list's paths, and what is asked for later
// goes before them.
constexpr std::size_t AheadBatch = 256;

}  // namespace

FileFactsFetcher::FileFactsFetcher(const ResultListModel& model, QObject* parent)
    : QObject(parent), m_model(model) {
    connect(&m_model, &ResultListModel::linesShown, this, [this] {
        if (m_ahead) queueAhead();
    });
}

FileFactsFetcher::~FileFactsFetcher() {
    if (!m_shared) return;
    const std::lock_guard hold(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->quit = true;
    m_shared->wake.notify_all();
}

FileFactsFetcher::State FileFactsFetcher::state(int row, PathFacts& facts) const {
    const int index = m_model.foundIndex(row);
    if (!fetched(index)) return State::Unknown;
    const Fetched& known = m_fetched[static_cast<std::size_t>(index)];
    if (known.state == State::Known) facts = known.facts;
    return known.state;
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
    const int index = m_model.foundIndex(row);
    return row >= 0 && row < m_model.lineCount() && m_model.isResult(row) && !fetched(index) &&
           !m_asked.contains(index);
}

// The queue runs in the order of the kinds of Asked: a reader's rows, then
// those in view, then those fetched ahead.
void FileFactsFetcher::want(int first, int last) {
    if (!started()) return;
    bool added = false;
    {
        const std::lock_guard hold(m_shared->mutex);
        std::deque<Shared::Job>& jobs = m_shared->jobs;
        const auto inView = [&](int index) {
            const int row = m_model.rowOfFound(index);
            return row >= first && row <= last;
        };
        // Fetching ahead, every row is fetched in the end: none is dropped.
        if (!m_ahead)
            std::erase_if(jobs, [&](const Shared::Job& job) {
                const bool out = job.asked == Asked::InView && !inView(job.index);
                if (out) m_asked.erase(job.index);
                return out;
            });
        for (Shared::Job& job : jobs)
            if (job.asked == Asked::Ahead && inView(job.index)) job.asked = Asked::InView;
        for (int row = std::max(first, 0); row <= last && row < m_model.lineCount(); ++row) {
            if (!wanted(row)) continue;
            const int index = m_model.foundIndex(row);
            jobs.push_back({m_epoch, index, std::string(m_model.line(row)), Asked::InView});
            m_asked.insert(index);
            added = true;
        }
        std::stable_partition(jobs.begin(), jobs.end(),
                              [](const Shared::Job& job) { return job.asked != Asked::Ahead; });
    }
    if (added) m_shared->wake.notify_one();
}

// Before any other: the reader is waiting for this one.
void FileFactsFetcher::wantForReader(int row) {
    const int index = m_model.foundIndex(row);
    if (row < 0 || row >= m_model.lineCount() || !m_model.isResult(row) || fetched(index) ||
        !started())
        return;
    {
        const std::lock_guard hold(m_shared->mutex);
        std::deque<Shared::Job>& jobs = m_shared->jobs;
        if (m_asked.contains(index)) {
            // Queued already, perhaps behind others: it goes first. (Being
            // fetched, it is no longer queued, and comes soon.)
            const auto queued = std::find_if(jobs.begin(), jobs.end(), [&](const Shared::Job& job) {
                return job.index == index;
            });
            if (queued == jobs.end() || queued->asked == Asked::ForReader) return;
            jobs.erase(queued);
        }
        jobs.push_front({m_epoch, index, std::string(m_model.line(row)), Asked::ForReader});
        m_asked.insert(index);
    }
    m_shared->wake.notify_one();
}

void FileFactsFetcher::fetchAhead(bool on) {
    if (on == m_ahead) return;
    m_ahead = on;
    m_aheadNext = 0;
    if (on) {
        queueAhead();
        return;
    }
    if (!m_shared) return;
    const std::lock_guard hold(m_shared->mutex);
    std::erase_if(m_shared->jobs, [&](const Shared::Job& job) {
        const bool ahead = job.asked == Asked::Ahead;
        if (ahead) m_asked.erase(job.index);
        return ahead;
    });
}

// Tops the queue up to a batch, from the first row not yet looked at.
void FileFactsFetcher::queueAhead() {
    if (m_aheadNext >= m_model.shownCount() || !started()) return;
    bool added = false;
    {
        const std::lock_guard hold(m_shared->mutex);
        std::deque<Shared::Job>& jobs = m_shared->jobs;
        while (jobs.size() < AheadBatch && m_aheadNext < m_model.shownCount()) {
            const int index = m_aheadNext++;
            const int row = m_model.rowOfFound(index);
            if (!wanted(row)) continue;
            jobs.push_back({m_epoch, index, std::string(m_model.line(row)), Asked::Ahead});
            m_asked.insert(index);
            added = true;
        }
    }
    if (added) m_shared->wake.notify_one();
}

void FileFactsFetcher::forget() {
    ++m_epoch;
    if (m_shared) {
        const std::lock_guard hold(m_shared->mutex);
        m_shared->jobs.clear();
    }
    m_fetched.clear();
    m_asked.clear();
    m_aheadNext = 0;
}

void FileFactsFetcher::takeDone() {
    std::vector<Done> done;
    {
        const std::lock_guard hold(m_shared->mutex);
        done.swap(m_shared->done);
    }
    const std::uint64_t epoch = m_epoch;
    for (const Done& fetched : done) {
        if (fetched.epoch != epoch) continue;
        m_asked.erase(fetched.index);
        const auto index = static_cast<std::size_t>(fetched.index);
        if (index >= m_fetched.size()) m_fetched.resize(index + 1);
        m_fetched[index] = {fetched.found ? State::Known : State::Gone, fetched.facts};
    }
    if (m_ahead) queueAhead();
    for (const Done& fetched : done)
        if (fetched.epoch == epoch && epoch == m_epoch)
            emit arrived(m_model.rowOfFound(fetched.index));
}

// What is being fetched now belongs to the facts replaced: it is dropped,
// and asked for again where still wanted.
void FileFactsFetcher::adopt(std::vector<Fetched> fetched) {
    ++m_epoch;
    if (m_shared) {
        const std::lock_guard hold(m_shared->mutex);
        m_shared->jobs.clear();
    }
    m_asked.clear();
    m_fetched = std::move(fetched);
    m_aheadNext = 0;
    if (m_ahead) queueAhead();
}
