// A drop target for tst_realdrag, in a process of its own: a window at the
// place given on the command line that accepts whatever is dragged onto it,
// or only a drag that offers TYPE, as some programs take one type alone;
// prints what it received and exits.
//
//   drop_target LEFT TOP [TYPE]
//
// Output, a line each: "ready X Y" (the window's centre on the screen) once
// the window is on the screen; after a drop "urls N", "uri-list HEX",
// "plain HEX", "typed HEX" (what came as TYPE), "possible N", "proposed N"
// and "action N" (Qt::DropAction values). A drop ends the program.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DropWindow : public QWidget {
public:
    explicit DropWindow(const QString& type) : m_type(type) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { take(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { take(event); }
    void dropEvent(QDropEvent* event) override {
        const QMimeData* data = event->mimeData();
        say("urls " + QByteArray::number(data->urls().size()));
        say("uri-list " + data->data("text/uri-list").toHex());
        say("plain " + data->data("text/plain").toHex());
        say("typed " + (m_type.isEmpty() ? QByteArray() : data->data(m_type).toHex()));
        say("possible " + QByteArray::number(event->possibleActions().toInt()));
        say("proposed " + QByteArray::number(event->proposedAction()));
        event->acceptProposedAction();
        say("action " + QByteArray::number(event->dropAction()));
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    void take(QDropEvent* event) {
        if (m_type.isEmpty() || event->mimeData()->hasFormat(m_type))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    QString m_type;  // the one type taken; empty: any
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::fprintf(stderr, "usage: drop_target LEFT TOP [TYPE]\n");
        return 2;
    }
    DropWindow window(arguments.value(3));
    window.setWindowTitle(QStringLiteral("Drop target"));
    window.setGeometry(arguments[1].toInt(), arguments[2].toInt(), 200, 200);
    window.show();
    // Said once the window is on the screen, where the drag will find it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
        poll.stop();
        const QPoint centre = window.mapToGlobal(window.rect().center());
        say("ready " + QByteArray::number(centre.x()) + ' ' + QByteArray::number(centre.y()));
    });
    poll.start(10);
    return application.exec();
}
