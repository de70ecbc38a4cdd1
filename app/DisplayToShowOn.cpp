/*
 * Gathers what names a display from the environment and the option words, and routes the toolkit's
 * messages through exitOnFatal while an UnopenedDisplayExit lives. The handler is a plain function
 * without an object, so the constructor leaves its text, the previous handler and the holding flag
 * in file-wide variables, which serve one such object at a time. Messages that are not fatal are
 * copied into a queue that the destructor replays; a fatal one prints the prepared line and ends
 * the process, queue and all.
 */
#include "DisplayToShowOn.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A message of the toolkit with its context, which outlives the call.
struct HeldMessage {
    QtMsgType type;
    // The context's strings may be null; nullopt keeps that apart from an empty string, so that
    // writeTo hands null back where null came in.
    std::optional<std::string> file, function, category;
    int line;
    QString text;

    HeldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
        : type(type),
          file(copied(context.file)),
          function(copied(context.function)),
          category(copied(context.category)),
          line(context.line),
          text(text) {}

    void writeTo(QtMessageHandler handler) const {
        const QMessageLogContext context(pointer(file), line, pointer(function), pointer(category));
        handler(type, context, text);
    }

private:
    static std::optional<std::string> copied(const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    }
    static const char* pointer(const std::optional<std::string>& text) {
        return text ? text->c_str() : nullptr;
    }
};

QtMessageHandler previousHandler = nullptr;
std::string unopenedMessage;
// Messages may come from the toolkit's threads too.
std::mutex heldMutex;
bool holding = false;           // guarded by heldMutex
std::vector<HeldMessage> held;  // guarded by heldMutex

void exitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        std::unique_lock hold(heldMutex);
        if (holding) {
            held.emplace_back(type, context, message);
            return;
        }
        // Let go before the call: a previous handler that logs a message itself would otherwise
        // wait for a mutex its own thread holds.
        hold.unlock();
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
    // Only the default: the last option wins over it, so "-platform xcb --platform offscreen"
    // gives "offscreen", while a "-platform" with no word after it changes nothing.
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
    holding = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") == 0;
    previousHandler = qInstallMessageHandler(exitOnFatal);
}

UnopenedDisplayExit::~UnopenedDisplayExit() {
    std::vector<HeldMessage> started;
    {
        const std::lock_guard hold(heldMutex);
        holding = false;
        // Taken out under the lock and replayed without it; a message arriving from here on goes
        // straight to the previous handler, perhaps ahead of older ones.
        started.swap(held);
    }
    if (previousHandler)
        for (const HeldMessage& message : started) message.writeTo(previousHandler);
    qInstallMessageHandler(previousHandler);
}
