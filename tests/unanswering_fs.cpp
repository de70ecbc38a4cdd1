// A file system with one file whose read does not return, as on a network
// mount whose server is gone: listing, stat and every other file answer.
//
//   unanswering_fs MOUNTPOINT [open | --open]
//
// Holds: a.txt, b-stuck.txt, c.txt, d/e.txt; every file reads "a needle\n".
// A read of b-stuck.txt (with "open": its open) waits until the process
// gets SIGUSR1 (then it answers as the others do) or the file system is
// unmounted.
//
// With --open, it holds a.txt, b.txt, c-stuck.txt, d.txt, which read
// "a needle\n", and short/long.txt, 20,000 bytes with "needle" at 10,000
// whose reads give at most 4,096 bytes each. An open of c-stuck.txt waits
// until the process next gets SIGUSR1.
//
// Runs in the foreground until unmounted or sent SIGTERM.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

constexpr std::string_view Contents = "a needle\n";
constexpr std::size_t LongSize = 20000;
constexpr std::size_t LongNeedleAt = 10000;
constexpr std::size_t MostRead = 4096;
std::atomic<bool> released{false};
std::atomic<int> signals{0};
bool openStuck = false;   // "open": b-stuck.txt's open waits, not its read
bool opensStick = false;  // --open

void waitUntilReleased() {
    while (!released) ::usleep(10 * 1000);
}

void release(int) {
    released = true;
    ++signals;
}

bool isFile(std::string_view path) {
    if (opensStick)
        return path == "/a.txt" || path == "/b.txt" || path == "/c-stuck.txt" || path == "/d.txt" ||
               path == "/short/long.txt";
    return path == "/a.txt" || path == "/b-stuck.txt" || path == "/c.txt" || path == "/d/e.txt";
}

std::string_view subdirectory() { return opensStick ? "/short" : "/d"; }

std::size_t sizeOf(std::string_view path) {
    return path == "/short/long.txt" ? LongSize : Contents.size();
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    const std::string_view p(path);
    if (p == "/" || p == subdirectory()) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (!isFile(p)) return -ENOENT;
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(sizeOf(p));
    return 0;
}

int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
    const std::string_view p(path);
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    if (p == "/") {
        static const char* const opening[] = {"a.txt", "b.txt", "c-stuck.txt", "d.txt", "short"};
        static const char* const reading[] = {"a.txt", "b-stuck.txt", "c.txt", "d"};
        if (opensStick)
            for (const char* name : opening) fill(buffer, name, nullptr, 0, fuse_fill_dir_flags{});
        else
            for (const char* name : reading) fill(buffer, name, nullptr, 0, fuse_fill_dir_flags{});
        return 0;
    }
    if (p == subdirectory()) {
        fill(buffer, opensStick ? "long.txt" : "e.txt", nullptr, 0, fuse_fill_dir_flags{});
        return 0;
    }
    return -ENOENT;
}

// No page cache: every read asks the file system.
int openFile(const char* path, fuse_file_info* file) {
    if (!isFile(path)) return -ENOENT;
    if (openStuck && std::string_view(path) == "/b-stuck.txt") waitUntilReleased();
    if (std::string_view(path) == "/c-stuck.txt")
        for (const int seen = signals; signals == seen;) ::usleep(10 * 1000);
    file->direct_io = 1;
    return 0;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    if (!openStuck && std::string_view(path) == "/b-stuck.txt") waitUntilReleased();
    if (std::string_view(path) == "/short/long.txt") {
        if (offset >= static_cast<off_t>(LongSize)) return 0;
        const size_t n = std::min({size, MostRead, LongSize - static_cast<size_t>(offset)});
        for (size_t i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>(offset) + i;
            buffer[i] =
                at >= LongNeedleAt && at < LongNeedleAt + 6 ? "needle"[at - LongNeedleAt] : '.';
        }
        return static_cast<int>(n);
    }
    if (offset >= static_cast<off_t>(Contents.size())) return 0;
    const size_t n = std::min(size, Contents.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, Contents.data() + offset, n);
    return static_cast<int>(n);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string_view(argv[2]) == "--open")
        opensStick = true;
    else if (argc == 3 && std::string_view(argv[2]) == "open")
        openStuck = true;
    else if (argc != 2)
        return 2;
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
