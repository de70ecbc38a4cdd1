#pragma once

// Whether ferrit has a display for its window, decided before the toolkit
// starts: without one, the toolkit aborts with a text that blames the
// installation.

#include <string>
#include <vector>

/// What names a display: DISPLAY, WAYLAND_DISPLAY, WAYLAND_SOCKET, or a
/// platform chosen by QT_QPA_PLATFORM or by "-platform NAME" among
/// `optionWords` (the words before any "--").
struct NamedDisplay {
    /// "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", ..., those that are set.
    std::vector<std::string> variables;
    std::string platform;
    bool any() const { return !variables.empty() || !platform.empty(); }
};

NamedDisplay namedDisplay(const std::vector<std::string>& optionWords);

/// What ferrit says when no display is named at all.
inline constexpr const char* NoDisplayMessage =
    "No display to show Ferrit on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n";

/// While one lives, a fatal message of the toolkit (it could not open the
/// display, or no platform could start) ends the program with exit status 1
/// and a line that names the display, in place of an abort. The toolkit's
/// other messages are held meanwhile: those that explain the failure (the
/// display it could not connect to, the plugin that "was found" yet did not
/// load) are dropped with it, and those of a start that succeeds go where
/// they went before once this ends. With QT_DEBUG_PLUGINS set they are not
/// held: whoever set it wants to read them.
class UnopenedDisplayExit {
public:
    explicit UnopenedDisplayExit(const NamedDisplay& display);
    ~UnopenedDisplayExit();
    UnopenedDisplayExit(const UnopenedDisplayExit&) = delete;
    UnopenedDisplayExit& operator=(const UnopenedDisplayExit&) = delete;
};
