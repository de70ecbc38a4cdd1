#pragma once

// Real directory trees for tests, made in a temporary folder: files with
// contents, stamps, permissions, links, FIFOs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <fstream>
#include <string>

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

class TestTree {
public:
    TestTree() { QVERIFY2(m_dir.isValid(), "no temporary folder"); }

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

private:
    QTemporaryDir m_dir;
};

/// True when permissions do not keep this process out (root reads everything).
inline bool permissionsApply() { return ::geteuid() != 0; }

#include <sys/wait.h>

#include <functional>

/// Runs `work` as the unprivileged user nobody when this process is root, so
/// that permission tests mean the same under root (CI) as for a user. The
/// tree must be reachable for others (see TestTree::openToOthers). Returns
/// what `work` returned; "<child failed>" if the child did not finish.
inline std::string runUnprivileged(const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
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
