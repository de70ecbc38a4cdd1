/*
 * Hands files to the desktop by URL, and falls back to opening the folder when the session bus
 * call fails.
 */
#include "FileManagerCall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include "FileDragData.h"

namespace {

void openUrl(const QByteArray& url) {
    QDesktopServices::openUrl(QUrl::fromEncoded(url, QUrl::StrictMode));
}

}  // namespace

void openWithDefaultProgram(const std::string& absolute) { openUrl(fileUrl(absolute)); }

void showInFileManager(const std::string& absolute, QObject* context) {
    const std::size_t slash = absolute.rfind('/');
    // For "/a/b" the folder is "/a"; for "/a" the slash is at 0, and a length of 1 keeps "/"
    // instead of nothing.
    const QByteArray folder = fileUrl(absolute.substr(0, slash == 0 ? 1 : slash));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openUrl(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The URL is ASCII: every other byte is percent-encoded.
    call << QStringList{QString::fromLatin1(fileUrl(absolute))} << QString();
    // As its parent, the context deletes a watcher still pending when it goes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ReplyTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, folder] {
        // A reply that misses the timeout arrives as an error too.
        if (watcher->isError()) openUrl(folder);
        // Deferred, because the watcher is still emitting this signal.
        watcher->deleteLater();
    });
}
