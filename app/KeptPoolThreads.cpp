#include "KeptPoolThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

#include "MemoryLimit.h"

namespace {
constexpr int KeptPoolThreads = 2;
}  // namespace

void memorylimit::keepPoolThreads() {
    if (!addressSpaceLimited()) return;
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
