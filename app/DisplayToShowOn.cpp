#include "DisplayToShowOn.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

QtMessageHandler previousHandler = nullptr;
std::string unopenedMessage;

void exitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    std::fputs(unopenedMessage.c_str(), stderr);
    std::fflush(stderr);
    // Nothing of the half-made toolkit is taken down.
    std::_Exit(1);
}
}  // namespace

NamedDisplay namedDisplay(const std::vector<std::string>& optionWords) {
    NamedDisplay display;
    // WAYLAND_SOCKET: a connection to the compositor already open.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        if (const std::string value = environment(name); !value.empty())
            display.variables.push_back(name + ('=' + value));
    display.platform = environment("QT_QPA_PLATFORM");
    // The toolkit takes "-platform" and "--platform", the name as the next word.
    for (std::size_t i = 0; i + 1 < optionWords.size(); ++i)
        if (optionWords[i] == "-platform" || optionWords[i] == "--platform")
            display.platform = optionWords[i + 1];
    return display;
}

UnopenedDisplayExit::UnopenedDisplayExit(const NamedDisplay& display) {
    std::string named;
    for (const std::string& variable : display.variables)
        named += (named.empty() ? "" : " or ") + variable;
    unopenedMessage =
        named.empty() ? "Ferrit cannot open a display with the platform " + display.platform + ".\n"
                      : "Ferrit cannot open the display " + named + ".\n";
    previousHandler = qInstallMessageHandler(exitOnFatal);
}

UnopenedDisplayExit::~UnopenedDisplayExit() { qInstallMessageHandler(previousHandler); }
