/*
 * Makes a path absolute, then offers that one result both as a percent-encoded URL and as text.
 */
#include "FileDragData.h"

#include <QFile>

std::string absoluteEntryPath(std::string_view path, std::string_view currentDirectory) {
    if (path.starts_with('/')) return std::string(path);
    if (currentDirectory.empty()) return {};
    std::string absolute(currentDirectory);
    // Keeps "/" and "a" from joining as "//a".
    if (!absolute.ends_with('/')) absolute += '/';
    absolute += path;
    return absolute;
}

QByteArray fileUrl(std::string_view absolute) {
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    // Slashes stay as separators; a space becomes %20 and a byte 0xFF becomes %FF, so the result
    // is plain ASCII.
    return "file://" + bytes.toPercentEncoding("/");
}

std::unique_ptr<QMimeData> fileDragData(std::string_view path, std::string_view currentDirectory) {
    const std::string absolute = absoluteEntryPath(path, currentDirectory);
    if (absolute.empty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), fileUrl(absolute) + "\r\n");
    // setText stores this as text/plain, which the last entry reads back, so it must come first.
    data->setText(QFile::decodeName(QByteArray::fromStdString(absolute)));
    // Some targets take text under this name alone (weston-terminal), and
    // Wayland offers just the types named here, where X11 adds UTF8_STRING.
    data->setData(QStringLiteral("text/plain;charset=utf-8"),
                  data->data(QStringLiteral("text/plain")));
    return data;
}
