/*
 * Reuses the drag's data and derives the copy entry from its URL, so the two cannot differ.
 */
#include "FileClipboardData.h"

#include "FileDragData.h"

std::unique_ptr<QMimeData> fileClipboardData(std::string_view path,
                                             std::string_view currentDirectory) {
    std::unique_ptr<QMimeData> data = fileDragData(path, currentDirectory);
    if (!data) return nullptr;
    const QByteArray url = data->data(QStringLiteral("text/uri-list")).chopped(2);  // its CRLF
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url);
    return data;
}
