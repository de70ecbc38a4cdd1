#pragma once

#include <cstddef>

/// The number of open descriptors the process may have. A search on many
/// threads holds a directory handle for each directory it has listed ahead,
/// and the usual soft limit (1024) would cut that look-ahead short, so the
/// programs raise it to the hard limit (at most 65536) at start; programs
/// started from Ferrit get the limit they would have had.
namespace descriptorlimit {

/// The soft limit in force now; SIZE_MAX where there is none, 0 where it
/// cannot be had.
std::size_t current();

/// Raises the soft limit and remembers the one there was, which every child
/// that fork() makes from then on gets back before it runs a program: also
/// those the toolkit makes (the desktop's opener behind QDesktopServices,
/// dbus-launch). A child made by vfork, clone or posix_spawn keeps the
/// raised limit. Call once, early.
void raise();

/// Grows the process's descriptor table to what a search holds, so that it
/// need not grow while threads share it. Call while the program has one
/// thread, after raise().
void reserveTable();

/// In a child between fork and exec (async-signal-safe): puts back the soft
/// limit there was before raise(); a child of fork() has it back already.
void restoreForChild();

}  // namespace descriptorlimit
