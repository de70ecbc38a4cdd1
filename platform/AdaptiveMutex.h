#pragma once

#include <atomic>

/// A mutex that looks a moment before it sleeps in the kernel. Sections held
/// only for a moment by many threads at once (a search's task queue) then
/// mostly cost no trip through the scheduler when two threads meet, and a
/// thread whose holder has no core (a busy machine) sleeps after a few
/// microseconds instead of burning the core that holder may need. The look
/// only reads the lock's word, so the holder keeps its cache line; it ends at
/// once when others already sleep for the lock. Lockable, for
/// std::unique_lock and FutexCondition.
class AdaptiveMutex {
public:
    AdaptiveMutex() = default;
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() {
        int free = Free;
        if (!m_state.compare_exchange_strong(free, Held, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            lockContended();
    }
    void unlock() {
        if (m_state.exchange(Free, std::memory_order_release) == Waited) wakeOne();
    }
    bool try_lock() {
        int free = Free;
        return m_state.compare_exchange_strong(free, Held, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }

private:
    // Free; held by one thread; held with threads sleeping for it (or maybe
    // so: the one who sets it wakes one at its unlock).
    enum : int { Free = 0, Held = 1, Waited = 2 };
    void lockContended();
    void wakeOne();
    std::atomic<int> m_state{Free};
};
