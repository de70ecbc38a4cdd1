#include "SystemClock.h"

#include <time.h>

namespace systemclock {

std::int64_t monotonicMilliseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

// The kernel's tick clock: read without a hardware access, as fine as the
// tick (1 to 4 ms, usually). A coarser one is not worth its saving.
struct CheapClock {
    clockid_t id = CLOCK_MONOTONIC;
    std::int64_t step = 0;
    CheapClock() {
        timespec resolution{};
        if (::clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 && resolution.tv_sec == 0 &&
            resolution.tv_nsec <= 5'000'000) {
            id = CLOCK_MONOTONIC_COARSE;
            step = (resolution.tv_nsec + 999'999) / 1'000'000;
        }
    }
};

const CheapClock& cheapClock() {
    static const CheapClock clock;
    return clock;
}

}  // namespace

std::int64_t cheapMilliseconds() {
    timespec ts{};
    ::clock_gettime(cheapClock().id, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t cheapClockStep() { return cheapClock().step; }

LocalDate today() {
    const time_t now = ::time(nullptr);
    tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {1980, 1, 1};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace systemclock
