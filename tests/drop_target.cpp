// A drop target for tst_realdrag, in a process of its own: a window at the
// place given on the command line that accepts whatever is dragged onto it,
// prints what it received and exits.
//
//   drop_target LEFT TOP
//
// Output, a line each: "ready X Y" (the window's centre on the screen) once
// the window is on the screen; after a drop "urls N", "uri-list HEX",
// "plain HEX", "possible N", "proposed N" and "action N" (Qt::DropAction
// values). A drop ends the program.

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
    DropWindow() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        const QMimeData* data = event->mimeData();
        say("urls " + QByteArray::number(data->urls().size()));
        say("uri-list " + data->data("text/uri-list").toHex());
        say("plain " + data->data("text/plain").toHex());
        say("possible " + QByteArray::number(event->possibleActions().toInt()));
        say("proposed " + QByteArray::number(event->proposedAction()));
        event->acceptProposedAction();
        say("action " + QByteArray::number(event->dropAction()));
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: drop_target LEFT TOP\n");
        return 2;
    }
    DropWindow window;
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
