/*
 * Puts threads to sleep and wakes them on the notify count, leaving the lock to the callers.
 */
#include "FutexCondition.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The kernel returns at once if a notify has already changed the count from `seen`.
void FutexCondition::sleep(std::uint32_t seen, std::int64_t ns) {
    // A relative bound: 1500000000 ns gives 1 s and 500000000 ns.
    timespec bound{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_count),
              FUTEX_WAIT | FUTEX_PRIVATE_FLAG, seen, ns < 0 ? nullptr : &bound, nullptr, 0);
}

void FutexCondition::wake(int threads) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_count),
              FUTEX_WAKE | FUTEX_PRIVATE_FLAG, threads, nullptr, nullptr, 0);
}
