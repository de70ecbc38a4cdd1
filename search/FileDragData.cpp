/*
 * Makes the path absolute as raw bytes, then stores it twice, as a percent-encoded URL and as
 * decoded text.
 */
#include "FileDragData.h"

#include <QFile>
#include <string>

std::unique_ptr<QMimeData> fileDragData(std::string_view path, std::string_view currentDirectory) {
    std::string absolute;
    if (path.starts_with('/')) {
        absolute = path;
    } else {
        if (currentDirectory.empty()) return nullptr;
        absolute = currentDirectory;
        if (!absolute.ends_with('/')) absolute += '/';
        absolute += path;
    }
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"),
                  "file://" + bytes.toPercentEncoding("/") + "\r\n");
    data->setText(QFile::decodeName(bytes));
    return data;
}
