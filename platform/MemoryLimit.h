#pragma once

/// The process's limit on its address space (RLIMIT_AS), as threads meet it.
/// Without a limit, nothing here changes anything.
namespace memorylimit {

/// Under a limit, the threads started from now on allocate from the one
/// shared heap and get stacks of 2 MiB: a heap of its own reserves 64 MiB of
/// address space and the default stack 8 MiB, which with a few threads took
/// all the limit left for the search.
void fitThreadsToLimit();

/// Under a limit, the toolkit's shared pool of threads (which paints large
/// areas in parts) starts its few threads now and keeps them: one that it
/// failed to start later, when the search had taken the memory, would hold
/// its part, and the window with it, forever. Call once the application
/// object exists.
void keepPoolThreads();

}  // namespace memorylimit
