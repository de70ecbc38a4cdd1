#pragma once

#include <optional>
#include <string>
#include <vector>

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
};

/// Parses the arguments after the program's name. On a usage error returns
/// nothing and puts the reason into `error`.
std::optional<CommandLineOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                                   std::string& error);

/// The text of --help.
std::string usageText();
