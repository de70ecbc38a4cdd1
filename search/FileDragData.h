#pragma once

#include <QMimeData>
#include <memory>
#include <string_view>

/// What other programs receive when a file is dragged out of the result
/// list: `text/uri-list` with the one `file://` URL of its absolute path
/// (every byte that needs it percent-encoded, so a name that is not UTF-8
/// arrives under its real name; the line ended by CRLF), and `text/plain`
/// with that path as text (bytes that are not UTF-8 cannot be text and
/// show as U+FFFD there). A relative `path` is taken against
/// `currentDirectory`; when that is unknown (empty) there is nothing sound to
/// offer, and the result is null.
std::unique_ptr<QMimeData> fileDragData(std::string_view path, std::string_view currentDirectory);
