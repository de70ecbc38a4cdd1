/*
 * Raises the soft descriptor limit once and keeps the old one in shared state for children to put
 * back.
 */
#include "DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr rlim_t Ceiling = 65536;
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
    // A hard limit of 4096 gives 4096; an unlimited one gives 65536.
    const rlim_t wanted = std::min(limit.rlim_max, Ceiling);
    if (limit.rlim_cur >= wanted) return;
    before = limit;
    limit.rlim_cur = wanted;
    // Set only on success, so a failed raise leaves restoreForChild() nothing to undo.
    raised = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void restoreForChild() {
    if (raised) ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace descriptorlimit
