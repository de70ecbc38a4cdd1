#pragma once

#include <string>
#include <vector>

/// What ferrit's command line asks for, read before the window (and the
/// toolkit, which needs a display) is made.
struct StartupCommandLine {
    enum class Action { OpenWindow, PrintHelp, PrintVersion };
    Action action = Action::OpenWindow;
    /// How many words after the program's name come before the first "--":
    /// only these may be options, ours or the toolkit's ("-platform ...").
    int optionWords = 0;
    /// The words after that "--", each a folder, a pattern or a text as it
    /// stands, even "--help".
    std::vector<std::string> literal;
};

/// Reads the words after the program's name. "--help" or "--version" before
/// any "--" asks for that text (the first of them counts); everything else
/// is left to the toolkit and the search window.
StartupCommandLine readStartupCommandLine(const std::vector<std::string>& words);

/// The text of --help. `ferritFind`: where ferrit-find is, as it is to be shown.
std::string startupUsage(const std::string& ferritFind);
