#pragma once

#include <QMetaObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

/// Work on a thread of its own for an object of the window's thread (`Owner`,
/// a QObject), which it never touches: what it makes is posted to the owner,
/// to be taken on the owner's thread, for as long as the owner holds on to
/// it. The owner lets go when it drops the job or goes; from then on nothing
/// reaches it. A thread held up by a file that does not answer is left to
/// it: when it returns it finds no one to tell, and ends.
template <class Owner>
class DetachedJob {
public:
    using Pointer = std::shared_ptr<DetachedJob>;

    /// Runs `work(job)` on a thread of its own; null when no thread can be
    /// had.
    template <class Work>
    static Pointer start(Owner* owner, Work work) {
        Pointer job(new DetachedJob(owner));
        try {
            std::thread([job, work = std::move(work)]() mutable { work(job); }).detach();
        } catch (...) {
            return nullptr;
        }
        return job;
    }

    /// Calls `take(owner, job)` on the owner's thread, unless the owner has
    /// let go by then.
    template <class Take>
    static void post(const Pointer& job, Take take) {
        const std::lock_guard hold(job->m_mutex);
        Owner* const owner = job->m_owner;
        if (!owner) return;
        QMetaObject::invokeMethod(
            owner, [owner, job, take = std::move(take)]() mutable { take(owner, job); },
            Qt::QueuedConnection);
    }

    /// The owner's: nothing reaches it any more.
    void letGo() {
        const std::lock_guard hold(m_mutex);
        m_owner = nullptr;
        m_dropped = true;
    }

    /// Whether the owner has let go: the work may end early.
    bool dropped() const { return m_dropped.load(); }

private:
    explicit DetachedJob(Owner* owner) : m_owner(owner) {}

    std::mutex m_mutex;
    Owner* m_owner;  // guarded by m_mutex
    std::atomic<bool> m_dropped = false;
};
