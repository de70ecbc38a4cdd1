/*
 * Asks getcwd with a growing buffer until the path fits.
 */
#include "CurrentDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        // Sizes double from 4096; 1 MiB still passes, so 2 MiB is the last tried.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}
