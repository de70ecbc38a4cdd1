#pragma once

// A program of a test's own that says in one line on a pipe that it is ready
// (an X server its display, a bus its address).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class AnnouncingChild {
public:
    AnnouncingChild() = default;
    AnnouncingChild(const AnnouncingChild&) = delete;
    AnnouncingChild& operator=(const AnnouncingChild&) = delete;
    ~AnnouncingChild() { stop(); }

    /// Starts `program` with `arguments`, in which "{fd}" stands for the
    /// number of the pipe it is to write its line to, and waits at most
    /// `timeout` for the line. Returns the line without its newline, or an
    /// empty string (and the program stopped) when none came.
    std::string start(const std::string& program, std::vector<std::string> arguments,
                      std::chrono::milliseconds timeout) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        // Everything the child needs is made before the fork: a test is a
        // process of several threads, whose child may only exec.
        for (std::string& argument : arguments)
            if (const auto at = argument.find("{fd}"); at != std::string::npos)
                argument.replace(at, 4, std::to_string(fds[1]));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return {};
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (line.empty() || line.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char c;
            if (::read(fds[0], &c, 1) != 1) break;
            line += c;
        }
        ::close(fds[0]);
        if (line.empty() || line.back() != '\n') {
            stop();
            return {};
        }
        line.pop_back();
        return line;
    }

    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};
