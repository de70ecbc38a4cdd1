#include "MemoryLimit.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <QSemaphore>
#include <QThreadPool>
#include <cstddef>
#include <memory>

namespace {

constexpr std::size_t LimitedStack = 2 * 1024 * 1024;
constexpr int KeptPoolThreads = 2;

bool limited() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

void memorylimit::fitThreadsToLimit() {
    if (!limited()) return;
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return;
    std::size_t stack = 0;
    if (::pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > LimitedStack &&
        ::pthread_attr_setstacksize(&attributes, LimitedStack) == 0)
        ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}

void memorylimit::keepPoolThreads() {
    if (!limited()) return;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(KeptPoolThreads);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have one, so that every thread
    // is started; shared, since a thread that cannot be had leaves its task
    // to run never or late.
    const auto arrived = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < KeptPoolThreads; ++i)
        pool->start([arrived, go] {
            arrived->release();
            go->tryAcquire(1, 1000);
        });
    arrived->tryAcquire(KeptPoolThreads, 1000);
    go->release(KeptPoolThreads);
}
