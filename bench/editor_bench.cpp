// The editor window on large files, against a bare QPlainTextEdit::setPlainText
// of the whole file in the same run. Each measurement runs in a process of its
// own, so that its peak memory is its own.
//
//   editor_bench [--runs N] [--dir DIR]     makes the files (once) and prints the table
//   editor_bench --one plain|ferrit FILE    one measurement, one line of figures
//   editor_bench --untick FILE              Read only unticked while FILE comes in
//   editor_bench --undo insert|overwrite|plain FILE
//                                           Ctrl+Z after one typed key, FILE loaded
//
// Figures: first screen (open to the end of the first paint of the text),
// whole load, the longest time the event loop was kept from running while
// loading, peak resident memory, and resident memory after the window closed.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "TEditorForm.h"

namespace {

// Kibibytes of a "VmHWM:" or "VmRSS:" line of /proc/self/status.
double statusMiB(const char* field) {
    // Takes the number after the field's name and turns the kernel's kB into MiB: "VmRSS:   204800
    // kB" gives 200. The field is passed with its colon, since everything after it is trimmed and
    // split at the blank. If the file does not open or has no such line, the result is 0.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The result of one measurement, all zero until filled in. A firstMs of 0 has a meaning of its own
// in measureFerrit: the text has not been painted yet.
struct Figures {
    double firstMs = 0, wholeMs = 0, stallMs = 0, peakMiB = 0, baseMiB = 0, afterCloseMiB = 0;
    long long lines = 0;
};

// Calls `done` once the first paint of `area` has finished.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* area, std::function<void()> done) : m_done(std::move(done)) {
        area->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the paint event before the widget does, so the callback is queued with a
        // zero timer and runs once the paint is over and control is back in the event loop.
        // Exchanging m_done for an empty function keeps a second paint from calling it again.
        if (event->type() == QEvent::Paint && m_done) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_done, {}));
        }
        // False lets the event go on to the widget; true would swallow the paint.
        return false;
    }

private:
    std::function<void()> m_done;
};

// Ticks every 2 ms and keeps the longest gap between two ticks.
class StallWatch : public QObject {
public:
    StallWatch() {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // With ticks at 2, 4 and 154 ms the longest gap is 150 ms. As m_last begins at 0, the
            // time from construction to the first tick counts as a gap too.
            const double now = m_clock.nsecsElapsed() / 1e6;
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    double longestMs() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    double m_last = 0, m_longest = 0;
};

Figures measurePlain(const QString& path) {
    Figures f;
    QWidget window;
    window.resize(677, 536);
    auto* text = new QPlainTextEdit(&window);
    text->setGeometry(0, 9, 665, 487);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    text->setFont(font);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setReadOnly(true);
    window.show();
    // Handles the events pending for the empty window before the base memory is read and the paint
    // filter installed, so that they stay out of the figures.
    QApplication::processEvents();
    f.baseMiB = statusMiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    QEventLoop painted;
    FirstPaint first(text->viewport(), [&] { painted.quit(); });
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return f;
    text->setPlainText(QString::fromUtf8(file.readAll()));
    text->viewport()->update();
    // setPlainText blocks the event loop, so the awaited paint is delivered only in here, where
    // quit finds the loop running.
    painted.exec();
    // One blocking call loads everything, so first screen, whole load and stall are the same span
    // of time.
    f.firstMs = f.wholeMs = f.stallMs = clock.nsecsElapsed() / 1e6;
    f.lines = text->blockCount();
    f.peakMiB = statusMiB("VmHWM:");
    text->clear();
    // The window is still open at this point; only its text has been let go.
    f.afterCloseMiB = statusMiB("VmRSS:");
    return f;
}

// `path` itself, or with `member`, that member of the archive `path`, as View
// opens a member found in an archive.
Figures measureFerrit(const QString& path, const QString& member = {}) {
    Figures f;
    QWidget owner;
    QApplication::processEvents();
    f.baseMiB = statusMiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    StallWatch stalls;
    // As View opens it: shown once the first part is in.
    const std::string archive = QFile::encodeName(path).toStdString();
    TEditorForm* editor = member.isEmpty()
                              ? TEditorForm::open(archive, &owner)
                              : TEditorForm::open(archive + "//" + member.toStdString(), &owner, {},
                                                  0, archive.size());
    if (!editor) return f;
    QEventLoop loaded;
    FirstPaint first(editor->form().Editor->viewport(),
                     [&] { f.firstMs = clock.nsecsElapsed() / 1e6; });
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (f.firstMs > 0 && !editor->loading()) loaded.quit();
    });
    poll.start();
    loaded.exec();
    poll.stop();
    f.wholeMs = clock.nsecsElapsed() / 1e6;
    f.stallMs = stalls.longestMs();
    f.lines = editor->lineCount();
    f.peakMiB = statusMiB("VmHWM:");
    editor->close();
    delete editor;
    QApplication::processEvents();
    f.afterCloseMiB = statusMiB("VmRSS:");
    return f;
}

// Read only unticked as soon as the first screen is painted: how long the
// click takes to return, the longest stall from then on, and when editing
// begins (from the open).
void measureUntick(const QString& path) {
    QWidget owner;
    QElapsedTimer clock;
    clock.start();
    TEditorForm* editor = TEditorForm::open(QFile::encodeName(path).toStdString(), &owner);
    if (!editor) return;
    QEventLoop painted;
    FirstPaint first(editor->form().Editor->viewport(), [&] { painted.quit(); });
    painted.exec();
    QElapsedTimer click;
    click.start();
    editor->form().ReadOnlyMI->trigger();
    const double clickMs = click.nsecsElapsed() / 1e6;
    StallWatch stalls;
    QEventLoop editable;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!editor->form().Editor->isReadOnly()) editable.quit();
    });
    poll.start();
    editable.exec();
    std::printf("click %.1f ms, longest stall after it %.1f ms, editable after %.0f ms, %d lines\n",
                clickMs, stalls.longestMs(), clock.nsecsElapsed() / 1e6, editor->lineCount());
    delete editor;
}

// Sends `key` (with `text`) to `target` as pressed and released.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Milliseconds from `act` to the end of the next paint of `area`.
double untilPainted(QWidget* area, const std::function<void()>& act) {
    // What is pending from before is painted first.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QEventLoop painted;
    FirstPaint next(area, [&] { painted.quit(); });
    QTimer::singleShot(5000, &painted, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    act();
    painted.exec();
    return clock.nsecsElapsed() / 1e6;
}

// One key typed at the start of the loaded text, then Ctrl+Z, nine times:
// the time from Ctrl+Z to the end of the paint that shows the text as it
// was (the first and the median), and the growth of resident memory, in the
// editor window's Insert or Overwrite mode or in a bare editable
// QPlainTextEdit holding the same text. The first line of the benchmark's
// text is as long as any: typed into, it is the widest line.
void measureUndo(const QString& mode, const QString& path) {
    QWidget owner;
    TEditorForm* editor = nullptr;
    QPlainTextEdit* text = nullptr;
    double before = 0;  // resident memory when editing could begin
    std::unique_ptr<QWidget> window;
    if (mode == "plain") {
        window = std::make_unique<QWidget>();
        window->resize(677, 536);
        text = new QPlainTextEdit(window.get());
        text->setGeometry(0, 9, 665, 487);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(13);
        text->setFont(font);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        text->setPlainText(QString::fromUtf8(file.readAll()));
        window->show();
        QApplication::processEvents();
        before = statusMiB("VmRSS:");
    } else {
        editor = TEditorForm::open(QFile::encodeName(path).toStdString(), &owner);
        if (!editor) return;
        text = editor->form().Editor;
        QEventLoop loaded;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!editor->loading()) loaded.quit();
        });
        poll.start();
        loaded.exec();
        before = statusMiB("VmRSS:");
        editor->form().ReadOnlyMI->trigger();
        if (mode == "insert") sendKey(text, Qt::Key_Insert);
    }
    // A second to read before typing, the event loop running.
    QEventLoop reading;
    QTimer::singleShot(1000, &reading, &QEventLoop::quit);
    reading.exec();
    text->setFocus();
    QApplication::processEvents();
    std::vector<double> undos;
    for (int i = 0; i < 9; ++i) {
        untilPainted(text->viewport(), [&] { sendKey(text, Qt::Key_X, Qt::NoModifier, "X"); });
        undos.push_back(
            untilPainted(text->viewport(), [&] { sendKey(text, Qt::Key_Z, Qt::ControlModifier); }));
    }
    const double growth = statusMiB("VmRSS:") - before;
    const double first = undos.front();
    std::sort(undos.begin(), undos.end());
    std::printf(
        "%s: first undo %.1f ms, median %.1f ms (%.1f to %.1f), resident memory since "
        "editing could begin +%.0f MiB, "
        "%s\n",
        qPrintable(mode), first, undos[undos.size() / 2], undos.front(), undos.back(), growth,
        text->document()->firstBlock().text().startsWith('X') ? "NOT undone" : "undone");
    delete editor;
}

// Text of 1,000,000 lines of up to 89 characters, 90 MB; fixed seed.
void makeText(const QString& path) {
    const char* words[] = {"alpha",   "beta", "gamma", "delta",  "epsilon", "zeta",   "eta",
                           "theta",   "iota", "kappa", "lambda", "mu",      "nu",     "xi",
                           "omicron", "pi",   "rho",   "sigma",  "tau",     "upsilon"};
    QRandomGenerator random(20261222);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    QByteArray block;
    for (int line = 0; line < 1'000'000; ++line) {
        QByteArray text;
        // Words are added until the line has 85 characters. At 84, a blank and a seven-letter word
        // would make 92, which left(89) cuts, so each line has 85 to 89 characters before its line
        // end.
        while (text.size() < 85) {
            if (!text.isEmpty()) text += ' ';
            text += words[random.bounded(20)];
        }
        block += text.left(89) + '\n';
        if (block.size() > (1 << 20)) out.write(std::exchange(block, {}));
    }
    out.write(block);
}

// 64 MiB of random bytes: mostly not UTF-8, a line end every 256 bytes or so.
void makeBinary(const QString& path) {
    QRandomGenerator random(42);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    // 262,144 values of 4 bytes are 1 MiB, written 64 times below.
    std::vector<quint32> block(1 << 18);
    for (int i = 0; i < 64; ++i) {
        random.fillRange(block.data(), block.size());
        out.write(reinterpret_cast<const char*>(block.data()), block.size() * 4);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: for four values, the third
    // smallest. No values give 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 4 && args[1] == "--one") {
        const Figures f = args[2] == "plain"    ? measurePlain(args[3])
                          : args[2] == "member" ? measureFerrit(args[3], "member.txt")
                                                : measureFerrit(args[3]);
        std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %lld\n", f.firstMs, f.wholeMs, f.stallMs,
                    f.peakMiB, f.baseMiB, f.afterCloseMiB, f.lines);
        return 0;
    }
    if (args.size() == 4 && args[1] == "--undo") {
        measureUndo(args[2], args[3]);
        return 0;
    }
    if (args.size() == 3 && args[1] == "--untick") {
        measureUntick(args[2]);
        return 0;
    }
    int runs = 3;
    QString dir = "/tmp/ferrit-editor-bench";
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs") runs = args[i + 1].toInt();
        if (args[i] == "--dir") dir = args[i + 1];
    }
    QDir().mkpath(dir);
    const QString text = dir + "/text-1M-lines.txt", binary = dir + "/random-64MiB.bin",
                  sparse = dir + "/sparse-16GiB";
    if (!QFile::exists(text)) makeText(text);
    if (!QFile::exists(binary)) makeBinary(binary);
    // The same kind of text, 100 MiB of it, deflated as the one member of a zip.
    const QString zip = dir + "/text-100MiB-member.zip";
    if (!QFile::exists(zip)) {
        QProcess python;
        python.start("python3",
                     {"-c",
                      "import zipfile, random\n"
                      "r = random.Random(1)\n"
                      "words = [b'ferrit', b'archive', b'member', b'line', "
                      "b'stream', b'block', b'text']\n"
                      "lines = []\nsize = 0\n"
                      "while size < 100 << 20:\n"
                      " l = b' '.join(r.choice(words) for _ in range(r.randint(1, 16))) + b'\\n'\n"
                      " lines.append(l); size += len(l)\n"
                      "with zipfile.ZipFile('" +
                          zip +
                          "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          " z.writestr('member.txt', b''.join(lines))\n"});
        python.waitForFinished(-1);
    }
    if (!QFile::exists(sparse)) {
        QFile file(sparse);
        if (file.open(QIODevice::WriteOnly)) file.resize(qint64(16) << 30);
    }

    struct Case {
        QString name, file;
        bool plain;
        bool member = false;
    };
    const std::vector<Case> cases = {{"90 MB text, 1,000,000 lines", text, true},
                                     {"64 MiB random bytes", binary, true},
                                     {"16 GiB sparse file (NUL bytes)", sparse, false},
                                     {"100 MiB text, a member of a zip", zip, false, true}};
    std::printf(
        "| file | loader | first screen | whole load | longest stall | peak memory "
        "(growth) | after close | lines |\n|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        std::map<QString, std::vector<std::vector<double>>> results;
        for (int run = 0; run < runs; ++run)
            for (const QString& mode : {QString("ferrit"), QString("plain")}) {
                if (mode == "plain" && !c.plain) continue;
                QProcess one;
                one.start(args[0],
                          {"--one", mode == "ferrit" && c.member ? "member" : mode, c.file});
                one.waitForFinished(-1);
                const QByteArray out = one.readAllStandardOutput().trimmed();
                std::vector<double> values;
                for (const QByteArray& v : out.split(' ')) values.push_back(v.toDouble());
                if (values.size() == 7)
                    results[mode].push_back(values);
                else
                    std::fprintf(stderr, "%s %s: exit %d, '%s'\n", qPrintable(mode),
                                 qPrintable(c.file), one.exitCode(), out.constData());
            }
        for (const QString& mode : {QString("ferrit"), QString("plain")}) {
            if (results[mode].empty()) {
                if (mode == "plain")
                    std::printf(
                        "| %s | setPlainText | not run: the text alone takes twice the "
                        "file in memory | | | | | |\n",
                        qPrintable(c.name));
                continue;
            }
            auto column = [&](int i) {
                std::vector<double> values;
                for (const auto& r : results[mode]) values.push_back(r[i]);
                return median(values);
            };
            std::printf(
                "| %s | %s | %.0f ms | %.0f ms | %.0f ms | %.0f MiB (%.0f) | %.0f MiB | %.0f |\n",
                qPrintable(c.name), mode == "plain" ? "setPlainText" : "Ferrit", column(0),
                column(1), column(2), column(3), column(3) - column(4), column(5), column(6));
        }
    }
    return 0;
}
