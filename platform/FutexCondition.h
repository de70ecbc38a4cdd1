#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

/// A condition variable that sleeps on a futex of its own, for any lock
/// (the walk's AdaptiveMutex). Unlike std::condition_variable_any it holds
/// no mutex inside: there every wait and every notify take one more lock,
/// which the threads meet at, and on a busy machine sleep at. Notify with
/// the lock held, or after a change made with it held: a waiter takes the
/// count before it lets go of the lock, so a notify after that is never
/// missed. Wakes may be spurious: wait in a loop.
class FutexCondition {
public:
    FutexCondition() = default;
    FutexCondition(const FutexCondition&) = delete;
    FutexCondition& operator=(const FutexCondition&) = delete;

    template <typename Lock>
    void wait(Lock& lock) {
        waitAtMost(lock, -1);
    }
    template <typename Lock, typename Rep, typename Period>
    void wait_for(Lock& lock, std::chrono::duration<Rep, Period> longest) {
        waitAtMost(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(longest).count());
    }
    void notify_one() { notify(1); }
    void notify_all() { notify(AllWaiters); }
    /// Wakes up to `threads` waiters in one call.
    void notify(int threads) {
        m_count.fetch_add(1);
        if (threads > 0 && m_waiters.load() != 0) wake(threads);
    }

private:
    static constexpr int AllWaiters = 1 << 30;

    template <typename Lock>
    void waitAtMost(Lock& lock, std::int64_t ns) {
        const std::uint32_t seen = m_count.load();
        m_waiters.fetch_add(1);
        lock.unlock();
        sleep(seen, ns);
        m_waiters.fetch_sub(1);
        lock.lock();
    }
    // Sleeps while the count is `seen`, at most `ns` (below 0: no bound).
    void sleep(std::uint32_t seen, std::int64_t ns);
    void wake(int threads);

    std::atomic<std::uint32_t> m_count{0};
    std::atomic<int> m_waiters{0};
};
