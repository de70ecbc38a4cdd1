#pragma once

// Seccomp filters that make this process's io_uring calls fail as the
// kernel, a container or a sandbox may make them fail. A filter stays for
// the life of the process and passes to the programs it starts: install
// one in a child (runInChild, or a QProcess's child before its exec).

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <thread>

namespace iouringfilter {

// The program: `answer` for the system call `call`, everything else allowed.
inline bool install(long call, unsigned answer, unsigned flags = 0, int* listener = nullptr) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, answer),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    const long rc = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
    if (listener) *listener = static_cast<int>(rc);
    return rc >= 0;
}

}  // namespace iouringfilter

/// Makes io_uring_enter fail with `error` in this process from now on: as
/// the kernel does when short of memory (ENOMEM) or for a moment (EAGAIN),
/// or as a sandbox's policy may (EINTR).
inline bool refuseIoUringEnter(int error) {
    return iouringfilter::install(
        __NR_io_uring_enter, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
}

/// Makes io_uring_setup fail in this process from now on, as the seccomp
/// filters of containers and sandboxes do.
inline bool refuseIoUring() {
    return iouringfilter::install(__NR_io_uring_setup,
                                  SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
}

/// Makes some of the io_uring_enter calls of this process fail with EINTR
/// from now on, as a signal does that cuts a wait short: call `n` (from 0)
/// of each thread fails where `fails(n)`, each after `delay`, and the others
/// go ahead. A thread of this process's answers for the kernel.
inline bool interruptIoUringEnter(const std::function<bool(unsigned n)>& fails,
                                  std::chrono::milliseconds delay = {}) {
    int listener = -1;
    if (!iouringfilter::install(__NR_io_uring_enter, SECCOMP_RET_USER_NOTIF,
                                SECCOMP_FILTER_FLAG_NEW_LISTENER, &listener))
        return false;
    std::thread([listener, fails, delay] {
        std::map<int, unsigned> calls;  // by thread
        for (;;) {
            seccomp_notif call{};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
                if (errno == EINTR || errno == ENOENT) continue;
                return;
            }
            seccomp_notif_resp answer{};
            answer.id = call.id;
            if (fails(calls[static_cast<int>(call.pid)]++)) {
                std::this_thread::sleep_for(delay);
                answer.error = -EINTR;
            } else {
                answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            }
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
        }
    }).detach();
    return true;
}
