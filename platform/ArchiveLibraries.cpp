/*
 * Loads libarchive and libdeflate with dlopen on first use and fills a table of function pointers
 * from the header's lists. Each outcome stays in a function-local static, so a failed load gives
 * null from then on.
 */
#include "ArchiveLibraries.h"

#include <dlfcn.h>

namespace {

// Every call or none: a library of another version that lacks one is not used.
template <class Calls, class Fill>
const Calls* loaded(const char* soname, Fill fill) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Calls calls;
    if (!fill(library, calls)) return nullptr;
    return &calls;
}

// Needs `library` and `calls` in scope, and its return leaves the lambda it is expanded in at the
// first missing name.
#define FERRIT_FIND_CALL(name)                                                    \
    calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(library, #name)); \
    if (!calls.name) return false;

}  // namespace

const ArchiveCalls* archiveCalls() {
    static const ArchiveCalls* const calls =
        loaded<ArchiveCalls>(FERRIT_LIBARCHIVE_SONAME, [](void* library, ArchiveCalls& calls) {
            FERRIT_ARCHIVE_CALLS(FERRIT_FIND_CALL)
            return true;
        });
    return calls;
}

const DeflateCalls* deflateCalls() {
    static const DeflateCalls* const calls =
        loaded<DeflateCalls>(FERRIT_LIBDEFLATE_SONAME, [](void* library, DeflateCalls& calls) {
            FERRIT_DEFLATE_CALLS(FERRIT_FIND_CALL)
            return true;
        });
    return calls;
}
