#pragma once

#include <QByteArray>
#include <QMimeData>
#include <memory>
#include <string>
#include <string_view>

/// `path` as an absolute path: as it is when it starts with "/", else taken
/// against `currentDirectory`. Empty when it is relative and that is unknown
/// (empty): then there is nothing sound to name.
std::string absoluteEntryPath(std::string_view path, std::string_view currentDirectory);

/// The `file://` URL of the absolute path `absolute`, every byte that needs
/// it percent-encoded: a name that is not UTF-8 keeps its real bytes.
QByteArray fileUrl(std::string_view absolute);

/// What other programs receive when a file is dragged out of the result
/// list: `text/uri-list` with the one URL of its absolute path (the line
/// ended by CRLF), and `text/plain` with that path as text (bytes that are
/// not UTF-8 cannot be text and show as U+FFFD there), the same text again
/// as `text/plain;charset=utf-8`, the only type some targets take. A
/// relative `path` is taken against `currentDirectory`; when that is unknown
/// the result is null.
std::unique_ptr<QMimeData> fileDragData(std::string_view path, std::string_view currentDirectory);
