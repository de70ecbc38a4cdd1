#pragma once

// A limit on the processes and threads (RLIMIT_NPROC) of a test's child
// process that counts the child's own tasks alone.

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

/// The processes and threads that `user` runs now, from /proc: what the
/// kernel holds against RLIMIT_NPROC.
inline rlim_t tasksOf(uid_t user) {
    rlim_t tasks = 0;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return 0;
    while (const dirent* process = ::readdir(processes)) {
        const std::string name = process->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st {};
        if (::stat(("/proc/" + name).c_str(), &st) != 0 || st.st_uid != user) continue;
        if (DIR* threads = ::opendir(("/proc/" + name + "/task").c_str())) {
            while (const dirent* thread = ::readdir(threads))
                if (thread->d_name[0] != '.') ++tasks;
            ::closedir(threads);
        }
    }
    ::closedir(processes);
    return tasks;
}

/// Lets this process start `more` threads or processes and no more. The
/// kernel counts a user's tasks apart in each user namespace: in one of this
/// process's own (the user mapped to itself, every capability that comes
/// with it dropped) no other process of the user counts, however many of
/// them come and go meanwhile, as tests run side by side do. Where no user
/// namespace can be had, the user's tasks are counted from /proc instead.
/// For a child process (see runInChild) of a user other than root, whom the
/// limit does not hold. False where it could not be set.
inline bool limitTasks(rlim_t more) {
    const uid_t user = ::getuid();
    rlim_t allowed = 1 + more;  // this process and `more`
    if (::unshare(CLONE_NEWUSER) == 0) {
        // A process that was root has its /proc files made root's, the map
        // included, until it is marked dumpable again.
        ::prctl(PR_SET_DUMPABLE, 1);
        const std::string map = std::to_string(user) + ' ' + std::to_string(user) + " 1\n";
        const int fd = ::open("/proc/self/uid_map", O_WRONLY | O_CLOEXEC);
        const bool mapped =
            fd >= 0 && ::write(fd, map.data(), map.size()) == static_cast<ssize_t>(map.size());
        if (fd >= 0) ::close(fd);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        if (!mapped || ::syscall(SYS_capset, &header, none) != 0) return false;
    } else {
        allowed = tasksOf(user) + more;
    }
    const rlimit limit{allowed, allowed};
    return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}
