#include "UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

unsigned usablecores::count() {
    // A mask too small for the kernel's CPU numbers is refused: twice as
    // large each time, up to 64Ki CPUs.
    for (int cpus = 1024; cpus <= 65536; cpus *= 2) {
        cpu_set_t* mask = CPU_ALLOC(cpus);
        if (!mask) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, size, mask);
        const int error = errno;
        const int allowed = got == 0 ? CPU_COUNT_S(size, mask) : 0;
        CPU_FREE(mask);
        if (got == 0 && allowed > 0) return static_cast<unsigned>(allowed);
        if (got != 0 && error == EINVAL) continue;
        break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}
