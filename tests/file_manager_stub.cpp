// Stands in for the desktop's file manager on a test's own session bus: owns
// org.freedesktop.FileManager1 and writes each ShowItems call it receives to
// standard output ("ShowItems URI ..."), after "ready" once the name is its.
//
//   file_manager_stub answer|error|silent
//
// answers each call, answers it with an error, or never answers.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <cstdio>

class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager(const QString& mode) : m_mode(mode) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        (void)startupId;
        std::printf("ShowItems %s\n", uris.join(u' ').toUtf8().constData());
        std::fflush(stdout);
        if (m_mode == "error") {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        } else if (m_mode == "silent") {
            setDelayedReply(true);
            m_unanswered << message();
        }
    }

private:
    QString m_mode;
    QList<QDBusMessage> m_unanswered;
};

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    FileManager manager(application.arguments().value(1));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}

#include "file_manager_stub.moc"
