#pragma once

// An X server of the test's own (Xvfb) for tests that need real input
// through xdotool. The server picks a free display number itself
// (-displayfd), so tests run side by side; no window manager is needed.
// Made before the application, which then connects to it; ended with it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            m_error = "no pipe";
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // The server writes its display number here; the descriptor must
            // outlive exec, and its output would only clutter the test's.
            const int report = ::fcntl(fds[1], F_DUPFD, 10);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(report);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            m_error = "no fork";
            return;
        }
        // The number and a newline, once the server accepts connections.
        std::string number;
        for (;;) {
            pollfd ready{fds[0], POLLIN, 0};
            if (::poll(&ready, 1, 30000) <= 0) break;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            m_error = "Xvfb did not start (is it installed?)";
            return;
        }
        m_display = ":" + number;
        ::setenv("DISPLAY", m_display.c_str(), 1);
    }

    ~VirtualDisplay() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return !m_display.empty(); }
    const char* error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    const char* m_error = "";
};
