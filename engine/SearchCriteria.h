#pragma once

#include <cstdint>
#include <string>

/// What one search run looks for. Paths and texts are byte strings, exactly
/// as the file system and the user's text (UTF-8) have them.
struct SearchCriteria {
    std::string SearchRoot;  // where the walk begins: empty, or ending in '/'
    std::string SearchMask;  // file-name pattern
    std::string
        SearchString;        // text to look for, already folded for Ignore case; empty: names only
    bool Recursion = false;  // descend into subdirectories
    bool CheckAfterDT = false;
    bool CheckBeforeDT = false;
    std::uint32_t AfterDT = 0;   // packed lower bound, inclusive
    std::uint32_t BeforeDT = 0;  // packed upper bound, exclusive
    // Search in archives: members of files with an archive's suffix are
    // searched like files, and single compressed files by their contents.
    bool SearchArchives = false;
};

/// What a run counted.
struct SearchCounters {
    std::int64_t DirCount = 0;    // directories visited
    std::int64_t FileCount = 0;   // entries that matched the pattern
    std::int64_t MatchCount = 0;  // results listed
};
