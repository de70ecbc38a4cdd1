#pragma once

namespace localtimezone {

/// Where TZ is unset, sets it to the system's zone file, which is what the C
/// library then reads anyway. Unset, the library looks at /etc/localtime
/// again on every conversion of a local time (mktime), under its one lock:
/// a search of archives converts every member's stamp so (libarchive does),
/// from every worker at once. Set, the zone is read once. Called at the
/// start, before any other thread.
void readOnce();

}  // namespace localtimezone
