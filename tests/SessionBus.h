#pragma once

// A D-Bus session bus of a test's own: a dbus-daemon whose configuration
// names no service that it could start, so that only what the test puts on
// it answers.

#include <chrono>
#include <fstream>
#include <string>

#include "AnnouncingChild.h"

class SessionBus {
public:
    /// Starts the bus with its configuration and socket in `directory`, and
    /// waits at most `timeout` for its address. Returns the address, or an
    /// empty string when no bus could be started.
    std::string start(const std::string& directory, std::chrono::milliseconds timeout) {
        const std::string config = directory + "/session.conf";
        std::ofstream(config) << "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:dir="
                              << directory
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        return m_daemon.start("dbus-daemon",
                              {"--config-file=" + config, "--nofork", "--print-address={fd}"},
                              timeout);
    }

private:
    AnnouncingChild m_daemon;
};
