/*
 * Splits the command line at the first "--" into words that may be options and words taken
 * literally, picks the action from the former, and composes the help text.
 */
#include "StartupCommandLine.h"

StartupCommandLine readStartupCommandLine(const std::vector<std::string>& words) {
    StartupCommandLine command;
    std::size_t i = 0;
    for (; i < words.size() && words[i] != "--"; ++i) {
        // Skips rather than breaks: the first action found stays, while i must still run on to the
        // "--", as both the count and the literal words depend on it.
        if (command.action != StartupCommandLine::Action::OpenWindow) continue;
        if (words[i] == "--help") command.action = StartupCommandLine::Action::PrintHelp;
        if (words[i] == "--version") command.action = StartupCommandLine::Action::PrintVersion;
    }
    // For "-platform xcb -- --help" this is 2, and the action stays OpenWindow.
    command.optionWords = static_cast<int>(i);
    // Without a "--", i equals the size and one past it would lie outside the vector. A later "--"
    // is kept as a literal word.
    if (i < words.size())
        command.literal.assign(words.begin() + static_cast<long>(i) + 1, words.end());
    return command;
}

std::string startupUsage(const std::string& ferritFind) {
    return "Usage: ferrit [FOLDER | 'FOLDER/PATTERN'] [TEXT]\n"
           "       ferrit --help | --version\n"
           "Opens Ferrit's search window, filled in from the arguments:\n"
           "\n"
           "  FOLDER           the folder to search (the File field reads FOLDER/*);\n"
           "                   with no argument, the current folder\n"
           "  FOLDER/PATTERN   a folder and a file-name pattern, e.g. '~/src/*.c'\n"
           "  TEXT             a text the files must contain (taken when there are\n"
           "                   exactly two arguments)\n"
           "  --               ends the options: 'ferrit -- --help' opens the folder\n"
           "                   named --help. The toolkit's options (-platform ...)\n"
           "                   go before it.\n"
           "\n"
           "Ferrit never starts a search by itself: check the fields and press Search.\n"
           "File managers offer Ferrit for folders (\"Open with\" on a folder), and it\n"
           "opens on the folder chosen.\n"
           "\n"
           "To search from a terminal or a script: " +
           ferritFind + " (see its --help).\n";
}
