#pragma once

#include <string>
#include <vector>

/// What the command line puts into the search window at start-up.
struct StartupArguments {
    std::string cwd;          // the current directory, when no argument was given
    std::string SearchRoot;   // ends in '/'
    std::string SearchMask;   // never empty
    std::string CheckString;  // the text to look for, from a second argument

    /// The File field: root and pattern as one text.
    std::string fileField() const { return SearchRoot + SearchMask; }
};

/// Reads the arguments (the program's name not included). The first is a
/// directory (one whose name holds "*", "?" or "[" included), or a path whose
/// last component is a pattern; the second, taken only when there are exactly
/// two, the text. `currentDirectory` is used when there is no argument.
/// Nothing is validated: a path naming nothing is split like any other. No
/// length limits an argument.
StartupArguments readStartupArguments(const std::vector<std::string>& arguments,
                                      const std::string& currentDirectory);
