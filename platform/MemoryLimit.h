#pragma once

/// The process's limit on its address space (RLIMIT_AS), as threads meet it.
/// Without a limit, nothing here changes anything.
namespace memorylimit {

/// Whether the process has such a limit.
bool addressSpaceLimited();

/// Under a limit, the threads started from now on allocate from the one
/// shared heap and get stacks of 2 MiB: a heap of its own reserves 64 MiB of
/// address space and the default stack 8 MiB, which with a few threads took
/// all the limit left for the search. It holds for every thread of the
/// process, the toolkit's too: the programs call it once, at start.
void fitThreadsToLimit();

}  // namespace memorylimit
