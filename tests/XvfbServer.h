#pragma once

// A virtual X server of a test's own, on a display number the server picks
// itself (-displayfd), so tests running side by side never share one.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <string>

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    /// Starts Xvfb with one screen of `geometry` ("1280x1024x24") and waits
    /// at most `timeout` for it to accept clients. Returns the display name
    /// (":N"), or an empty string when no server could be started.
    std::string start(const std::string& geometry, std::chrono::milliseconds timeout) {
        int fds[2];
        if (::pipe(fds) != 0) return {};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(),
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return {};
        }
        // The server writes its display number and a newline once it is ready.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (number.empty() || number.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char c;
            if (::read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty() || number.back() != '\n') {
            stop();
            return {};
        }
        number.pop_back();
        return ':' + number;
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

/// main() of a test program whose tests need an X server: starts one of the
/// test's own, points the application at it and runs TestObject's tests.
template <typename TestObject>
int runOnXvfb(int argc, char* argv[]) {
    XvfbServer server;
    const std::string display = server.start("1280x1024x24", std::chrono::seconds(30));
    if (display.empty()) {
        std::fprintf(stderr, "%s: could not start Xvfb\n", argv[0]);
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    QApplication application(argc, argv);
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}
