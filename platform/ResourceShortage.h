#pragma once

#include <cerrno>

/// Whether an open failed (`error`, its errno) for want of a descriptor
/// (EMFILE, ENFILE) or of the kernel's memory (ENOMEM), not because of what
/// it opened: what the search could not look at, rather than passed over.
inline bool resourcesShort(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}
