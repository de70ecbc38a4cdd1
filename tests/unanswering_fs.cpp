// A file system with one file whose read does not return, as on a network
// mount whose server is gone: listing, stat and every other file answer.
//
//   unanswering_fs MOUNTPOINT [open]
//
// Holds: a.txt, b-stuck.txt, c.txt, d/e.txt; every file reads "a needle\n".
// A read of b-stuck.txt (with "open": its open) waits until the process
// gets SIGUSR1 (then it answers as the others do) or the file system is
// unmounted. Runs in the foreground until unmounted or sent SIGTERM.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view Contents = "a needle\n";
std::atomic<bool> released{false};
bool openStuck = false;  // else the read

void waitUntilReleased() {
    while (!released) ::usleep(10 * 1000);
}

void release(int) { released = true; }

bool isFile(std::string_view path) {
    return path == "/a.txt" || path == "/b-stuck.txt" || path == "/c.txt" || path == "/d/e.txt";
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    const std::string_view p(path);
    if (p == "/" || p == "/d") {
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
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    if (p == "/") {
        for (const char* name : {"a.txt", "b-stuck.txt", "c.txt", "d"})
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
    if (openStuck && std::string_view(path) == "/b-stuck.txt") waitUntilReleased();
    file->direct_io = 1;
    return 0;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    if (!openStuck && std::string_view(path) == "/b-stuck.txt") waitUntilReleased();
    if (offset >= static_cast<off_t>(Contents.size())) return 0;
    const size_t n = std::min(size, Contents.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, Contents.data() + offset, n);
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 && !(argc == 3 && std::string_view(argv[2]) == "open")) return 2;
    openStuck = argc == 3;
    struct sigaction action {};
    action.sa_handler = release;
    ::sigaction(SIGUSR1, &action, nullptr);
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readDirectory;
    operations.open = openFile;
    operations.read = readFile;
    // Foreground, one thread per request (the stuck read holds one).
    char* arguments[] = {argv[0], const_cast<char*>("-f"), argv[1], nullptr};
    return fuse_main(3, arguments, &operations, nullptr);
}
