// Build tool: renders Ferrit's picture (an SVG file) to square PNG files, on
// a transparent ground or, with --ground, on a square of one colour.
//
//   render_picture [--ground COLOUR] SOURCE.svg SIZE OUTPUT.png [SIZE OUTPUT.png ...]
//
// Run by the build for the About picture and the program's icons, so the
// pixels always follow the drawing.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    QColor ground(Qt::transparent);
    if (arguments.size() > 2 && arguments.at(1) == QLatin1String("--ground")) {
        ground = QColor::fromString(arguments.at(2));
        if (!ground.isValid()) {
            std::fprintf(stderr, "render_picture: bad colour %s\n", qPrintable(arguments.at(2)));
            return 2;
        }
        arguments.remove(1, 2);
    }
    if (arguments.size() < 4 || arguments.size() % 2 != 0) {
        std::fprintf(stderr,
                     "usage: render_picture [--ground COLOUR] SOURCE.svg SIZE OUTPUT.png "
                     "[SIZE OUTPUT.png ...]\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_picture: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (qsizetype i = 2; i + 1 < arguments.size(); i += 2) {
        bool isNumber = false;
        const int size = arguments.at(i).toInt(&isNumber);
        if (!isNumber || size <= 0) {
            std::fprintf(stderr, "render_picture: bad size %s\n", qPrintable(arguments.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        if (!image.save(arguments.at(i + 1), "PNG")) {
            std::fprintf(stderr, "render_picture: cannot write %s\n",
                         qPrintable(arguments.at(i + 1)));
            return 1;
        }
    }
    return 0;
}
