#pragma once

namespace usablecores {

/// The cores the process may run on: those of its CPU mask (taskset, a
/// container's cpuset), which may be fewer than the machine has; where the
/// mask cannot be read, the cores online. At least 1.
unsigned count();

}  // namespace usablecores
