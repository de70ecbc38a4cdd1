#pragma once

namespace memorylimit {

/// Under a limit on the address space (MemoryLimit.h), the toolkit's shared
/// pool of threads (which paints large areas in parts) starts its few
/// threads now and keeps them: one that it failed to start later, when the
/// search had taken the memory, would hold its part, and the window with it,
/// forever. Call once the application object exists.
void keepPoolThreads();

}  // namespace memorylimit
