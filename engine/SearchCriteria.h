#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

    // Limits, each off by default.
    bool IgnoreNameCase = false;  // a-z of SearchMask match either case
    bool SkipHidden = false;      // entries whose names begin with '.' are passed over
    bool OneFileSystem = false;   // folders on another device than SearchRoot's are not entered
    std::vector<std::string> SkipDirs;  // folders whose own names match one are not entered
    std::int64_t MinSize = -1;          // bytes, inclusive; -1: no lower bound
    std::int64_t MaxSize = -1;          // bytes, inclusive; -1: no upper bound

    bool sizeLimited() const { return MinSize >= 0 || MaxSize >= 0; }
};

/// What a run counted.
struct SearchCounters {
    std::int64_t DirCount = 0;    // directories visited
    std::int64_t FileCount = 0;   // entries that matched the pattern
    std::int64_t MatchCount = 0;  // results listed
};
