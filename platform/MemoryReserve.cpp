#include "MemoryReserve.h"

#include <sys/mman.h>
#include <sys/resource.h>

void MemoryReserve::take() {
    if (m_reserve) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // No access and no swap set aside: address space alone, which is what
    // the limit counts.
    void* reserve =
        ::mmap(nullptr, Bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserve != MAP_FAILED) m_reserve = reserve;
}

void MemoryReserve::letGo() {
    if (!m_reserve) return;
    ::munmap(m_reserve, Bytes);
    m_reserve = nullptr;
}
