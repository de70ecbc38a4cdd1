/*
 * Fills in TZ only where it is absent; an empty value counts as set and stays.
 */
#include "LocalTimeZone.h"

#include <cstdlib>

void localtimezone::readOnce() {
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
}
