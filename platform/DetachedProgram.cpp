#include "DetachedProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "DescriptorLimit.h"

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file that exec would run for `program`; empty when there is none.
std::string resolveProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    const std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = directories.find(':', start);
        // An empty entry is the current directory. Built by appending: g++ 12's
        // -Wrestrict misreads assigning short literals to strings when optimising.
        std::string candidate =
            end == start ? std::string(1, '.') : directories.substr(start, end - start);
        candidate += '/';
        candidate += program;
        if (isExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

void writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool startDetached(const std::string& program, const std::string& argument) {
    const std::string file = resolveProgram(program);
    if (file.empty()) return false;
    // Everything the children need is made before forking: between fork and
    // exec only async-signal-safe calls are allowed in a threaded process.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                            nullptr};
    int report[2];  // the grandchild writes errno here when exec fails
    if (::pipe2(report, O_CLOEXEC) != 0) return false;

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child exits at once, so the program is adopted by
        // init and never becomes a zombie of ours.
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int error = errno;
            writeAll(report[1], &error, sizeof error);
            ::_exit(1);
        }
        if (grandchild == 0) {
            ::setsid();
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &defaultAction, nullptr);
            descriptorlimit::restoreForChild();
            ::execv(file.c_str(), argv.data());
            const int error = errno;
            writeAll(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec without a byte written.
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return n == 0;
}

std::string fileArgument(const std::string& path) {
    return path.starts_with('-') ? "./" + path : path;
}
