#include "StartupArguments.h"

#include "DirectorySearch.h"
#include "FileAttributes.h"
#include "FileField.h"
#include "PathLookup.h"

namespace {

// The shell has done the quoting already; what a launcher passes through
// with its quotes still on loses one leading and one trailing double quote.
std::string unquoted(std::string argument) {
    if (!argument.empty() && argument.front() == '"') argument.erase(0, 1);
    if (!argument.empty() && argument.back() == '"') argument.pop_back();
    return argument;
}

// The first entry that the argument matches as a pattern is a directory.
bool firstMatchIsDirectory(const std::string& path) {
    DirectorySearch lookUp;
    DirEntry first;
    return lookUp.findFirst(path, fa::AnyEntry, first) == 0 && (first.Attr & fa::Directory) != 0;
}

}  // namespace

StartupArguments readStartupArguments(const std::vector<std::string>& arguments,
                                      const std::string& currentDirectory) {
    // The pattern is "*" unless the first argument brings one. (Assigned as a
    // character: g++ 12 warns wrongly about assigning the literal here.)
    StartupArguments result;
    result.SearchMask.assign(1, '*');
    if (arguments.empty()) {
        result.cwd = currentDirectory;
        result.SearchRoot = currentDirectory;
    } else {
        const std::string first = unquoted(arguments[0]);
        // A folder named "[draft]" is that folder, not a pattern matching
        // "d" beside it: the name as it stands comes first.
        if (isDirectoryPath(first) || firstMatchIsDirectory(first)) {
            result.SearchRoot = first;
        } else {
            FileField parts = splitFileField(first);
            result.SearchRoot = std::move(parts.root);
            result.SearchMask = std::move(parts.mask);
        }
        if (arguments.size() == 2) result.CheckString = unquoted(arguments[1]);
    }
    if (result.SearchRoot.empty() || result.SearchRoot.back() != '/') result.SearchRoot += '/';
    if (result.SearchMask.empty()) result.SearchMask.assign(1, '*');
    return result;
}
