#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

#include "OpenDirectory.h"

struct WalkNode;

/// The directory handles the threaded walk holds: those of the directories
/// in its look-ahead and of those above them. A handle is kept while files
/// of its directory wait to be examined or reported, or a subdirectory waits
/// to be opened relative to it. Beyond `maxHandles`, directories that only
/// wait for subdirectories to be opened give theirs up, and get it again,
/// relative to the parent's and only as the very directory it was, when that
/// time comes. Every call with the walk's mutex held; handles given up are
/// closed by whoever takes them (closeLater()) once the mutex is let go: a
/// close is a system call, and under the mutex it would hold up every thread.
/// No call throws: without memory, a handle is closed at once or kept.
class WalkHandles {
public:
    WalkHandles(std::size_t maxHandles, bool perFileWork)
        : m_maxHandles(maxHandles), m_perFileWork(perFileWork) {}

    /// At most this many (a quarter of the descriptors the process may have,
    /// so that files, the window and the programs it starts keep the rest,
    /// at least two, and at most `ceiling`).
    static std::size_t allowed(std::size_t ceiling);

    std::size_t maxHandles() const { return m_maxHandles; }

    /// `node` has been listed with `directory` as its handle (if valid).
    void hold(WalkNode& node, OpenDirectory directory);
    /// The handle of `node` for a task, opened again if it was given up;
    /// null when there is none. Each acquire() is followed by a release().
    /// Where descriptors run out on the way, the idle handles are given up
    /// (closed at once) and the open tried once more.
    const OpenDirectory* acquire(WalkNode& node);
    /// The last acquire() found no handle because descriptors or memory ran
    /// out, not because the directory is gone or another one.
    bool acquireFellShort() const { return m_fellShort; }
    /// Otherwise, why the last acquire() could not open the handle again (an
    /// errno value; ENOENT where it is another directory by now), or 0.
    int acquireError() const { return m_error; }
    /// Gives up every handle that no task uses now (they are opened again
    /// when needed): the process has run out of descriptors. True when any
    /// was.
    bool giveUpIdle();
    void release(WalkNode& node);
    /// Gives the handle up if nothing waits for it any more.
    void closeIfIdle(WalkNode& node);
    /// Gives the handle up.
    void close(WalkNode& node);
    /// The handles given up, to be closed once the mutex is let go.
    std::vector<OpenDirectory> closeLater();
    void clear();

private:
    void remember(WalkNode& node);
    void shed();
    std::vector<WalkNode*> idleHolders() const;
    const OpenDirectory* reopen(WalkNode& node);
    void noteFailure(const OpenDirectory& opened);

    const std::size_t m_maxHandles;
    const bool m_perFileWork;
    std::unordered_set<WalkNode*> m_holders;  // the nodes holding a handle
    std::vector<OpenDirectory> m_closing;     // given up, not yet closed
    bool m_fellShort = false;
    int m_error = 0;
};
