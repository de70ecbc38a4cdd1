#include "FilesArgument.h"

#include <utility>

#include "PathLookup.h"

FileField readFilesArgument(const std::string& files) {
    // Unlike the window's start-up, a pattern whose first match is a
    // directory stays a pattern: FILES is searched as the File field would
    // be, so '/src/*' lists the files of /src whatever sorts first there.
    if (!isDirectoryPath(files)) return splitFileField(files);
    std::string root = files;
    if (root.back() != '/') root += '/';
    return {std::move(root), std::string(1, '*')};
}

int missingFilesArgument(const std::string& files, const FileField& parts, bool recursion) {
    // A directory alone that is none: nothing at all is searched.
    if (parts.mask.empty()) return parts.root.empty() ? 0 : directoryPathError(parts.root);
    if (recursion || parts.mask.find_first_of("*?[\\") != std::string::npos) return 0;
    if (!isDirectoryPath(parts.root.empty() ? std::string(".") : parts.root)) return 0;
    return nothingNamed(files);
}
