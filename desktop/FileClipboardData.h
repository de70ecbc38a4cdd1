#pragma once

#include <QMimeData>
#include <memory>
#include <string_view>

/// What Copy puts on the clipboard for one entry: what a drag of it carries
/// (fileDragData: the URL as `text/uri-list`, the path as `text/plain` and
/// `text/plain;charset=utf-8`), and
/// `x-special/gnome-copied-files` with "copy" and the same URL, through which
/// a paste into a file manager copies the file. Null where fileDragData is.
std::unique_ptr<QMimeData> fileClipboardData(std::string_view path,
                                             std::string_view currentDirectory);
