#pragma once

#include "FileRing.h"

/// Whether this machine lets the program have an io_uring (a kernel, a
/// sysctl or a sandbox may refuse it): where it does, a content search must
/// have read through it.
inline bool ringAvailable() { return FileRing::create() != nullptr; }
