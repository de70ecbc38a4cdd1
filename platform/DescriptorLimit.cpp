#include "DescriptorLimit.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr rlim_t Ceiling = 65536;
// A search holds up to 1,024 directory handles and a few files and rings
// per thread; the window and its toolkit some more.
constexpr int TableReserved = 2048;
rlimit before{};
bool raised = false;
}  // namespace

namespace descriptorlimit {

std::size_t current() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur);
}

void raise() {
    rlimit limit{};
    if (raised || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min(limit.rlim_max, Ceiling);
    if (limit.rlim_cur >= wanted) return;
    before = limit;
    limit.rlim_cur = wanted;
    raised = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    // The toolkit starts programs of its own (the desktop's opener,
    // dbus-launch), where no call of ours runs between fork and exec.
    if (raised) ::pthread_atfork(nullptr, nullptr, restoreForChild);
}

// The kernel's table of a process's descriptors grows by doubling as they
// are opened, and where threads share it each growth waits for every core
// to pass a quiescent point: several milliseconds, tens on busy cores, with
// every other opening thread held meanwhile. Taking a high number once
// while the program has one thread grows it at once, for good.
void reserveTable() {
    const std::size_t limit = current();
    const int highest = static_cast<int>(std::min<std::size_t>(limit, TableReserved)) - 1;
    if (highest < 64) return;
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0) return;
    const int high = ::fcntl(any, F_DUPFD_CLOEXEC, highest);
    if (high >= 0) ::close(high);
    ::close(any);
}

void restoreForChild() {
    if (raised) ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace descriptorlimit
