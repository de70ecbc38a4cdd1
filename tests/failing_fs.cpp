// A file system whose disk fails under some of its entries: listing, stat and
// every other entry answer.
//
//   failing_fs MOUNTPOINT
//
// Holds a.txt and d/e.txt, which read "a needle\n"; bad.txt, whose reads fail
// (EIO); and broken/, whose listing fails (EIO).
//
// Runs in the foreground until unmounted or sent SIGTERM.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view Contents = "a needle\n";

bool isFile(std::string_view path) {
    return path == "/a.txt" || path == "/bad.txt" || path == "/d/e.txt";
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    const std::string_view p(path);
    if (p == "/" || p == "/broken" || p == "/d") {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (!isFile(p)) return -ENOENT;
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(Contents.size());
    return 0;
}

int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
    const std::string_view p(path);
    if (p == "/broken") return -EIO;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    if (p == "/") {
        for (const char* name : {"a.txt", "bad.txt", "broken", "d"})
            fill(buffer, name, nullptr, 0, fuse_fill_dir_flags{});
        return 0;
    }
    if (p == "/d") {
        fill(buffer, "e.txt", nullptr, 0, fuse_fill_dir_flags{});
        return 0;
    }
    return -ENOENT;
}

// No page cache: every read asks the file system.
int openFile(const char* path, fuse_file_info* file) {
    if (!isFile(path)) return -ENOENT;
    file->direct_io = 1;
    return 0;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    if (std::string_view(path) == "/bad.txt") return -EIO;
    if (offset >= static_cast<off_t>(Contents.size())) return 0;
    const size_t n = std::min(size, Contents.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, Contents.data() + offset, n);
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readDirectory;
    operations.open = openFile;
    operations.read = readFile;
    char* arguments[] = {argv[0], const_cast<char*>("-f"), argv[1], nullptr};
    return fuse_main(3, arguments, &operations, nullptr);
}
