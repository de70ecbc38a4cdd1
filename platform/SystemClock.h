#pragma once

#include <cstdint>

/// Calendar date in local time.
struct LocalDate {
    int year = 0;   // full year, e.g. 2026
    int month = 0;  // 1-12
    int day = 0;    // 1-31
};

namespace systemclock {

/// Milliseconds of a clock that never goes back; only differences mean anything.
std::int64_t monotonicMilliseconds();

/// Milliseconds of a monotonic clock cheap enough to ask for every entry of
/// a walk (a fifth of the cost of the one above). It may advance in steps of
/// up to cheapClockStep() milliseconds.
std::int64_t cheapMilliseconds();
std::int64_t cheapClockStep();

/// Today's date in local time.
LocalDate today();

}  // namespace systemclock
