#pragma once

// A virtual X server of a test's own, on a display number the server picks
// itself (-displayfd), so tests running side by side never share one.

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <string>

#include "AnnouncingChild.h"

class XvfbServer {
public:
    /// Starts Xvfb with one screen of `geometry` ("1280x1024x24") and waits
    /// at most `timeout` for it to accept clients. Returns the display name
    /// (":N"), or an empty string when no server could be started.
    std::string start(const std::string& geometry, std::chrono::milliseconds timeout) {
        // The server writes its display number once it is ready.
        const std::string number = m_server.start(
            "Xvfb",
            {"-displayfd", "{fd}", "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"},
            timeout);
        return number.empty() ? std::string() : ':' + number;
    }

private:
    AnnouncingChild m_server;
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
