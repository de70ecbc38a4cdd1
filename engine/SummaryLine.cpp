/*
 * Words a run's totals as one line, choosing each noun's form by its own number.
 */
#include "SummaryLine.h"

namespace {

std::string counted(std::int64_t n, const char* singular, const char* plural) {
    // Exactly 1 takes the singular, so zero reads "0 files in ".
    return std::to_string(n) + (n == 1 ? singular : plural);
}

}  // namespace

std::string summaryLine(const SearchCounters& counters, std::int64_t seconds) {
    return counted(counters.MatchCount, " match found. ", " matches found. ") +
           counted(counters.FileCount, " file in ", " files in ") +
           counted(counters.DirCount, " directory searched in ", " directories searched in ") +
           counted(seconds, " sec", " secs");
}
