#pragma once

#include <string>

class QObject;

/// Opens the file `absolute` with the desktop's default program for its type,
/// named by its URL made from its exact bytes; no shell. A failure (no
/// program for the type) is the desktop's to report.
void openWithDefaultProgram(const std::string& absolute);

/// Opens the folder that holds the file `absolute` in the desktop's file
/// manager with the file selected: the freedesktop FileManager1 ShowItems
/// call on the session bus, with the file's URL. Where no file manager
/// answers (no session bus, no such service, an error, or no reply within
/// ReplyTimeoutMs), the folder itself is opened with the desktop's default
/// program. Returns at once: the reply is waited for in `context`'s event
/// loop, and nothing happens once `context` is gone.
void showInFileManager(const std::string& absolute, QObject* context);

inline constexpr int ReplyTimeoutMs = 1000;
