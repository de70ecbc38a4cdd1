#include "AdaptiveMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// About two microseconds: longer than the sections this lock guards take
// with their holder on a core, short enough that a look which fails (the
// holder has none) costs little.
constexpr int LooksBeforeSleeping = 64;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void futex(std::atomic<int>& word, int op, int value) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), op | FUTEX_PRIVATE_FLAG, value, nullptr,
              nullptr, 0);
}

}  // namespace

void AdaptiveMutex::lockContended() {
    int state = m_state.load(std::memory_order_relaxed);
    for (int i = 0; i < LooksBeforeSleeping && state != Waited; ++i) {
        if (state == Free && m_state.compare_exchange_weak(state, Held, std::memory_order_acquire,
                                                           std::memory_order_relaxed))
            return;
        relax();
        state = m_state.load(std::memory_order_relaxed);
    }
    // Whoever takes the lock from here on marks it Waited: it cannot tell
    // whether others still sleep, and an extra wake costs only a system call.
    while (m_state.exchange(Waited, std::memory_order_acquire) != Free)
        futex(m_state, FUTEX_WAIT, Waited);
}

void AdaptiveMutex::wakeOne() { futex(m_state, FUTEX_WAKE, 1); }
