#include "SystemClock.h"

#include <time.h>

namespace systemclock {

std::int64_t monotonicMilliseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LocalDate today() {
    const time_t now = ::time(nullptr);
    tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {1980, 1, 1};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace systemclock
