#pragma once

#include <string>

#include "CommandLineOptions.h"
#include "SearchCriteria.h"

/// Turns --after / --before into the criteria's bounds, through the date
/// fields' validation. False, with a message naming the offending position
/// and the national template, for a bad date/time.
bool applyDateOptions(const CommandLineOptions& options, SearchCriteria& criteria,
                      std::string& error);
