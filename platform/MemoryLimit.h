#pragma once

/// The process's limit on its address space (RLIMIT_AS), as threads meet it.
namespace memorylimit {

/// Under a limit, every thread allocates from the one shared heap: a heap of
/// its own reserves 64 MiB of address space, which with a few threads took
/// all the limit left for the search. Without a limit, nothing changes.
void fitAllocatorToLimit();

}  // namespace memorylimit
