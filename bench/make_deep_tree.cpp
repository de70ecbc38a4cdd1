// Makes a tree of one very deep chain of directories, whose paths run far
// beyond PATH_MAX: each level is made relative to the one above (mkdirat), so
// no whole path is ever handed to the system.
//
//   make_deep_tree ROOT [--levels N] [--name-length N] [--matches N]
//
// Every level holds one directory of a name N bytes long (`--name-length`);
// every (levels / matches)-th level also holds a file "hit.txt" containing
// "needle". What exists already is kept. ROOT and its parents are made with
// ordinary paths. Prints the length in bytes of the longest path of a file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: make_deep_tree ROOT [--levels N] [--name-length N] [--matches N]\n");
        return 2;
    }
    const std::string root = argv[1];
    long levels = 1200, nameLength = 200, matches = 12;
    for (int i = 2; i + 1 < argc; i += 2) {
        const long v = std::strtol(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--levels"))
            levels = v;
        else if (!std::strcmp(argv[i], "--name-length"))
            nameLength = v;
        else if (!std::strcmp(argv[i], "--matches"))
            matches = v;
    }
    if (levels < 1 || nameLength < 8 || nameLength > 255 || matches < 0 || matches > levels) {
        std::fprintf(stderr, "make_deep_tree: bad sizes\n");
        return 2;
    }
    std::error_code made;
    std::filesystem::create_directories(root, made);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        std::perror(root.c_str());
        return 1;
    }
    const long every = matches > 0 ? levels / matches : 0;
    std::size_t depthBytes = root.size();
    std::size_t longest = 0;
    for (long level = 1; level <= levels; ++level) {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "%05ld", level);
        std::string name(prefix);
        name.resize(static_cast<std::size_t>(nameLength), 'x');
        if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror("mkdirat");
            return 1;
        }
        const int below = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        if (below < 0) {
            std::perror("openat");
            return 1;
        }
        ::close(fd);
        fd = below;
        depthBytes += 1 + name.size();
        if (every > 0 && level % every == 0 && level / every <= matches) {
            const int file = ::openat(fd, "hit.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || ::write(file, "a needle\n", 9) != 9) {
                std::perror("hit.txt");
                return 1;
            }
            ::close(file);
            longest = depthBytes + std::strlen("/hit.txt");
        }
    }
    ::close(fd);
    std::printf("%zu\n", longest);
    return 0;
}
