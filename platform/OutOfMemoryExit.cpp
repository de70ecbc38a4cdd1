#include "OutOfMemoryExit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

const char* endingLine = "not enough memory to go on\n";
std::terminate_handler previousTerminate = nullptr;

// A crash counts as a failed allocation while less than this is left of the
// address space the limit allows: what the toolkit asks for at once (a
// window's buffer, a chunk of the heap) is less.
constexpr rlim_t AllButUsedUp = 16 << 20;

// Room for the crash handler where the main thread's stack could not grow.
alignas(16) char crashStack[64 * 1024];

void onTerminate() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            outofmemory::end();
        } catch (...) {
        }
    }
    if (previousTerminate) previousTerminate();
    std::abort();
}

// The pages the process maps, from /proc/self/statm, with no allocation; 0
// when they cannot be read.
rlim_t mappedBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    rlim_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<rlim_t>(text[i] - '0');
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Async-signal-safe throughout. Any other crash goes on as it would have:
// the handler is reset on entry, and the faulting instruction faults again.
void onCrash(int, siginfo_t*, void*) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    const rlim_t mapped = mappedBytes();
    if (mapped != 0 && mapped + AllButUsedUp >= limit.rlim_cur) outofmemory::end();
}

}  // namespace

void outofmemory::endWhenExhausted(const char* line) {
    endingLine = line;
    previousTerminate = std::set_terminate(onTerminate);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    stack_t room{};
    room.ss_sp = crashStack;
    room.ss_size = sizeof crashStack;
    ::sigaltstack(&room, nullptr);
    struct sigaction crash {};
    crash.sa_sigaction = onCrash;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&crash.sa_mask);
    ::sigaction(SIGSEGV, &crash, nullptr);
    ::sigaction(SIGBUS, &crash, nullptr);
}

void outofmemory::end() {
    const std::size_t length = std::strlen(endingLine);
    for (std::size_t written = 0; written < length;) {
        const ssize_t n = ::write(STDERR_FILENO, endingLine + written, length - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::_exit(1);
}
