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
