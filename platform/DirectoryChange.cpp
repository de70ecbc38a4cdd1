#include "DirectoryChange.h"

#include <sys/stat.h>
#include <time.h>

namespace {

constexpr std::int64_t Second = 1000 * 1000 * 1000;

// Every change of a directory's entries sets its change time to the clock's
// time then, cut to the file system's grain (at most a second where devices
// can be made). A change time older than this by the time of the listing is
// never set again by a later change, unless the clock is set back meanwhile.
constexpr std::int64_t Settled = 2 * Second;
// The wall clock set back by more than this since the listing (a step, not
// NTP's slewing, which the boot-time clock follows too) makes the change
// time unfit to tell: with the margin above, less cannot bring a later
// change down to it.
constexpr std::int64_t SetBack = Second / 2;

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * Second + t.tv_nsec;
}

// The wall clock now, and its offset from the boot-time clock.
std::int64_t wallClock(std::int64_t& offset) {
    timespec wall{}, boot{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    offset = nanoseconds(wall) - nanoseconds(boot);
    return nanoseconds(wall);
}

}  // namespace

DirectoryChange directoryChangeAtOpen(const struct stat& st) {
    DirectoryChange change;
    std::int64_t offset = 0;
    const std::int64_t now = wallClock(offset);
    const std::int64_t changed = nanoseconds(st.st_ctim);
    if (changed > 0 && changed < now - Settled) change = {changed, offset};
    return change;
}

bool directoryUnchangedSince(int fd, const DirectoryChange& before) {
    if (before.changed == 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || nanoseconds(st.st_ctim) != before.changed) return false;
    std::int64_t offset = 0;
    wallClock(offset);
    return offset > before.clockOffset - SetBack;
}
