#pragma once

#include <pthread.h>

/// A mutex that spins a little before it sleeps. Sections held only for a
/// moment by many threads at once (a search's task queue) then cost no trip
/// through the scheduler each time two threads meet. Lockable, for
/// std::unique_lock and std::condition_variable_any.
///
/// It tries for some tens of microseconds itself first: the C library's
/// adaptive spin gives up after about a hundred tries, and eight workers
/// meeting at the queue then slept and woke each other hundreds of times a
/// search.
class AdaptiveMutex {
public:
    AdaptiveMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
        pthread_mutex_init(&m_mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~AdaptiveMutex() { pthread_mutex_destroy(&m_mutex); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;

    void lock() {
        for (int i = 0; i < SpinTries; ++i) {
            if (pthread_mutex_trylock(&m_mutex) == 0) return;
            for (int j = 0; j < PausesBetweenTries; ++j) relax();
        }
        pthread_mutex_lock(&m_mutex);
    }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

private:
    static constexpr int SpinTries = 200;
    static constexpr int PausesBetweenTries = 8;
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    pthread_mutex_t m_mutex;
};
