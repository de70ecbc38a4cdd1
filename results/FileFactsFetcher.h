#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "PathFacts.h"
#include "ResultListModel.h"

/// Last-write times and sizes of the result list's files, fetched on a
/// thread of its own for the rows the list shows, so that the window never
/// waits for a file system (a slow disk, a network mount that does not
/// answer). The search itself gathers nothing for the list: a names-only
/// walk learns no stamp or size, and fetching them there would slow it for
/// every user who never ticks the columns.
///
/// The list asks for the rows in view (want()); rows asked for earlier that
/// are out of view and not yet fetched are dropped, so scrolling through a
/// long list fetches only what is seen. A screen reader may ask for any row
/// (wantForReader()), and may read any row at once: while one is active,
/// every row is fetched, those to come as they come, behind the rows asked
/// for (fetchAhead()). What is fetched is kept until the list is cleared
/// (forget()), by the line's found index, so that a new order of the rows
/// keeps it.
class FileFactsFetcher : public QObject {
    Q_OBJECT
public:
    explicit FileFactsFetcher(const ResultListModel& model, QObject* parent = nullptr);
    ~FileFactsFetcher() override;

    enum class State { Unknown, Known, Gone };
    /// What is known of `row`; `facts` is set when it is Known.
    State state(int row, PathFacts& facts) const;
    /// The facts of `row`, when they are known.
    std::optional<PathFacts> facts(int row) const;
    /// Calls `take(row, state, facts)` for each row fetched, Known or Gone,
    /// in no order: cheaper than asking for every row of a long list.
    template <class Take>
    void eachFetched(Take take) const {
        for (std::size_t index = 0; index < m_fetched.size(); ++index) {
            const Fetched& fetched = m_fetched[index];
            if (fetched.state != State::Unknown)
                take(m_model.rowOfFound(static_cast<int>(index)), fetched.state, fetched.facts);
        }
    }
    /// Takes the facts of every line at once, by found index (Unknown where
    /// not known), in place of what was fetched: those a sort was made by.
    struct Fetched {
        State state = State::Unknown;
        PathFacts facts;
    };
    void adopt(std::vector<Fetched> fetched);
    /// What is known, by found index (shorter than the list where the
    /// rest is not known).
    const std::vector<Fetched>& fetchedByFoundIndex() const { return m_fetched; }

    /// Fetches the results among rows `first` to `last` whose facts are not
    /// known, and drops what was asked for outside them (unless fetching
    /// ahead).
    void want(int first, int last);
    /// Fetches the facts of `row` for a screen reader, which may ask for any
    /// row, in view or not, before any other: want() drops none of these.
    void wantForReader(int row);
    /// On: fetches the facts of every result, the rows shown later included,
    /// in their order, after the rows asked for by want() and wantForReader().
    /// Off: drops those not fetched yet.
    void fetchAhead(bool on);
    /// The list was cleared: nothing fetched or asked for holds any more.
    void forget();

signals:
    /// The facts of `row` are known now (or it is gone).
    void arrived(int row);

private:
    struct Shared;
    enum class Asked { ForReader, InView, Ahead };
    struct Done {
        std::uint64_t epoch;
        int index;  // found
        bool found;
        PathFacts facts;
    };
    /// Takes what the thread has fetched since the last call.
    void takeDone();
    void queueAhead();
    /// The thread runs (started at the first call); false when none can be had.
    bool started();
    /// `row` is a result whose facts are neither known nor asked for.
    bool wanted(int row) const;
    bool fetched(int index) const {
        return static_cast<std::size_t>(index) < m_fetched.size() &&
               m_fetched[static_cast<std::size_t>(index)].state != State::Unknown;
    }

    const ResultListModel& m_model;
    std::shared_ptr<Shared> m_shared;  // made with the thread, at the first request
    std::uint64_t m_epoch = 0;         // counts forget()
    std::vector<Fetched> m_fetched;    // by found index
    std::unordered_set<int> m_asked;   // found indices queued, or being fetched
    bool m_ahead = false;
    int m_aheadNext = 0;  // the first found index not yet queued ahead, or passed over
};
