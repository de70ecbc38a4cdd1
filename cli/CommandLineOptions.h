#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResultOrder.h"

/// What ferrit-find was asked to do.
struct CommandLineOptions {
    bool recursion = false;      // -r
    bool caseSensitive = false;  // -c
    bool nulTerminated = false;  // -0
    bool help = false;
    bool version = false;
    unsigned threads = 0;               // -j N; 0: SearchEngine::defaultThreads()
    bool systemCalls = false;           // --io=syscalls: no io_uring
    std::optional<std::string> after;   // --after, as typed
    std::optional<std::string> before;  // --before, as typed
    std::string files;                  // FILES: directory and pattern
    std::string text;                   // TEXT, may be empty
    bool archives = false;              // -z, --archives: search in archives

    // Limits
    bool ignoreNameCase = false;        // --iname
    bool skipHidden = false;            // --skip-hidden
    bool oneFileSystem = false;         // -x, --one-file-system
    std::vector<std::string> skipDirs;  // --skip-dir PATTERN, repeatable
    std::int64_t minSize = -1;          // --min-size SIZE, in bytes; -1: none
    std::int64_t maxSize = -1;          // --max-size SIZE

    // Sorting: the output held until the end, then written in this order.
    SortKey sort = SortKey::Found;  // --sort name|folder|date|size
};

/// Parses the arguments after the program's name. On a usage error returns
/// nothing and puts the reason into `error`.
std::optional<CommandLineOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                                   std::string& error);

/// The text of --help.
std::string usageText();
