#pragma once

#include <cstdint>
#include <string>

#include "SearchCriteria.h"

/// The one-line summary of a run, for example
/// "3 matches found. 120 files in 15 directories searched in 2 secs".
std::string summaryLine(const SearchCounters& counters, std::int64_t seconds);
