/*
 * Lowers the process-wide defaults for heap arenas and thread stacks, but only under a finite soft
 * limit on address space.
 */
#include "MemoryLimit.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>

namespace {
constexpr std::size_t LimitedStack = 2 * 1024 * 1024;
}  // namespace

bool memorylimit::addressSpaceLimited() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

void memorylimit::fitThreadsToLimit() {
    if (!addressSpaceLimited()) return;
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return;
    std::size_t stack = 0;
    // Only a larger default is cut: 8 MiB becomes 2 MiB, while 1 MiB stays as it is.
    if (::pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > LimitedStack &&
        ::pthread_attr_setstacksize(&attributes, LimitedStack) == 0)
        ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}
