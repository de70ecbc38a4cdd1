#pragma once

// Real directory trees for tests, made in a temporary folder: files with
// contents, stamps, permissions, links, FIFOs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

/// Seconds since the epoch of a moment in local time.
inline std::time_t localSeconds(int year, int month, int day, int hours, int minutes,
                                int seconds = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

/// Removes everything below the directory `fd`, however deep, holding few
/// descriptors: a directory more than a few levels down is first moved up
/// beside the others (a path-based removal stops at 4096 bytes). A directory
/// a test made unreadable is opened to its owner first: its permissions keep
/// out any user but root.
inline void removeBelow(int top, int fd, int depth, int& moved) {
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(fd))) {
        ::rewinddir(d);  // the duplicate shares the offset of earlier passes
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(fd, name.c_str(), 0);
        } else if (depth < 16) {
            ::fchmodat(fd, name.c_str(), 0700, 0);
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub < 0) continue;
            removeBelow(top, sub, depth + 1, moved);
            ::close(sub);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            const std::string up = ".moved-up-" + std::to_string(moved++);
            ::renameat(fd, name.c_str(), top, up.c_str());
        }
    }
}

class TestTree {
public:
    TestTree() { QVERIFY2(m_dir.isValid(), "no temporary folder"); }
    ~TestTree() {
        const int top = ::open(m_dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        if (top < 0) return;
        for (int moved = 0, before = -1; moved != before;) {
            before = moved;
            removeBelow(top, top, 0, moved);
        }
        ::close(top);
    }

    /// The tree's root, ending in '/'.
    std::string root() const { return m_dir.path().toStdString() + '/'; }
    std::string path(const std::string& relative) const { return root() + relative; }

    /// Makes a directory and every missing one above it.
    void dir(const std::string& relative) const {
        std::string partial;
        for (std::size_t i = 0; i <= relative.size(); ++i) {
            if (i == relative.size() || relative[i] == '/') {
                if (!partial.empty()) ::mkdir(path(partial).c_str(), 0755);
            }
            if (i < relative.size()) partial += relative[i];
        }
    }

    /// Makes a file (and its directories) holding `content`.
    void file(const std::string& relative, const std::string& content = std::string()) const {
        const std::size_t slash = relative.rfind('/');
        if (slash != std::string::npos) dir(relative.substr(0, slash));
        std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
        out << content;
    }

    /// Makes a file of `size` bytes that holds no disk space (all zeros).
    void sparse(const std::string& relative, off_t size) const {
        file(relative);
        QVERIFY(::truncate(path(relative).c_str(), size) == 0);
    }

    /// Sets the last-write stamp, in local time.
    void stamp(const std::string& relative, int year, int month, int day, int hours, int minutes,
               int seconds = 0) const {
        stampSeconds(relative, localSeconds(year, month, day, hours, minutes, seconds));
    }

    void stampSeconds(const std::string& relative, std::time_t seconds) const {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        QVERIFY(::utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0);
    }

    void symlink(const std::string& target, const std::string& relative) const {
        QVERIFY(::symlink(target.c_str(), path(relative).c_str()) == 0);
    }

    void fifo(const std::string& relative) const {
        QVERIFY(::mkfifo(path(relative).c_str(), 0644) == 0);
    }

    /// Lets other users into the tree's root (QTemporaryDir makes it private).
    void openToOthers() const {
        QVERIFY(::chmod(m_dir.path().toLocal8Bit().constData(), 0755) == 0);
    }

    void chmod(const std::string& relative, mode_t mode) const {
        QVERIFY(::chmod(path(relative).c_str(), mode) == 0);
    }

    /// Hands an entry to the unprivileged user nobody.
    void giveToNobody(const std::string& relative) const {
        QVERIFY(::lchown(path(relative).c_str(), 65534, 65534) == 0);
    }

    /// Makes the directories `names` below `relative`, each inside the one
    /// before, however long the path gets, with an empty file `file` in those
    /// whose depth (1 for the first) is a multiple of `fileEvery`. Returns the
    /// results a walk lists, relative to the root, a line each.
    std::string chain(const std::string& relative, const std::vector<std::string>& names,
                      std::size_t fileEvery, const std::string& file) const {
        dir(relative);
        int fd = ::open(path(relative).c_str(), O_RDONLY | O_DIRECTORY);
        std::string at = relative.empty() || relative.back() == '/' ? relative : relative + '/';
        std::string listed;
        for (std::size_t depth = 1; depth <= names.size() && fd >= 0; ++depth) {
            const char* name = names[depth - 1].c_str();
            const int sub =
                ::mkdirat(fd, name, 0755) == 0 ? ::openat(fd, name, O_RDONLY | O_DIRECTORY) : -1;
            ::close(fd);
            fd = sub;
            at += names[depth - 1] + '/';
            if (fd >= 0 && depth % fileEvery == 0) {
                ::close(::openat(fd, file.c_str(), O_CREAT | O_WRONLY, 0644));
                listed += at + file + '\n';
            }
        }
        if (fd < 0) QTest::qFail("could not make the chain", __FILE__, __LINE__);
        ::close(fd);
        return listed;
    }

private:
    QTemporaryDir m_dir;
};

/// True when permissions do not keep this process out (root reads everything).
inline bool permissionsApply() { return ::geteuid() != 0; }

#include <sys/wait.h>

#include <functional>

/// Runs `work` in a child process and returns what it returned
/// ("<child failed>" if the child did not finish), as the unprivileged user
/// nobody when `unprivileged` and this process is root: so that permission
/// tests mean the same under root (CI) as for a user. The tree must be
/// reachable for others (see TestTree::openToOthers).
inline std::string runInChild(const std::function<std::string()>& work, bool unprivileged) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const std::string text = work();
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) ::_exit(4);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<child failed>";
}

/// Runs `work` as the unprivileged user nobody (see runInChild); as this
/// process when it is not root.
inline std::string runUnprivileged(const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();
    return runInChild(work, true);
}

/// Descriptors this process has open now.
inline int openDescriptors() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++count;
        ::closedir(d);
    }
    return count - 3;  // ".", ".." and the one reading them
}

/// Allows this process `more` descriptors beyond those it has open now.
inline bool limitDescriptors(int more) {
    const rlim_t limit = static_cast<rlim_t>(openDescriptors() + more);
    const rlimit both{limit, limit};
    return ::setrlimit(RLIMIT_NOFILE, &both) == 0;
}
