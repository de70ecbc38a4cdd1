// Printing to a PDF file through the real print dialog, on the offscreen
// platform: the result list and the editor's text, from Print in the dialog
// to the last page written, with the longest time the window's events were
// kept waiting meanwhile; and the start-up of the search window with an INI
// file of full histories against one without, each start a process of its
// own, alternating.
//
//   print_bench [--rows N] [--runs N] [--pairs N] [--file FILE]   the table
//   print_bench --list N          one print of N rows (date and size shown)
//   print_bench --editor FILE     one print of FILE from the editor
//   print_bench --start           one start, to the first paint (XDG_CONFIG_HOME)

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "KeptSettings.h"
#include "KeptWindowSizes.h"
#include "PrintRun.h"
#include "ResultListModel.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"

namespace {

// The longest time between two ticks of a timer that asks for one every
// few milliseconds.
class EventGap : public QObject {
public:
    EventGap() {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

struct Print {
    double ms = 0;
    qint64 gapMs = 0;
    long long bytes = 0;
};

// Prints with `print` to `pdf`: the dialog answered as a user does (the file
// printer, the name, Print), timed from there to the end of the print.
Print printTo(QWidget* window, QAction* print, const QString& pdf) {
    QFile::remove(pdf);
    Print figures;
    QElapsedTimer clock;
    std::optional<EventGap> gap;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || dialog->objectName() != "PrintDialog") return;
        answer.stop();
        auto* printers = dialog->findChild<QComboBox*>("printers");
        printers->setCurrentIndex(printers->findText("Print to File (PDF)"));
        dialog->findChild<QLineEdit*>("filename")->setText(pdf);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                clock.start();
                gap.emplace();
                button->click();
                return;
            }
    });
    answer.start();
    print->trigger();
    while (window->findChild<PrintRun*>())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    figures.ms = clock.nsecsElapsed() / 1e6;
    figures.gapMs = gap ? gap->longestMs() : -1;
    figures.bytes = QFileInfo(pdf).size();
    return figures;
}

int printList(int rows) {
    QTemporaryDir dir;
    // Rows of real files, so that the columns' values are fetched.
    for (int i = 0; i < 1000; ++i) {
        QFile file(dir.filePath(QString("file%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(QByteArray(i, 'x'));
    }
    TSearchForm form({});
    for (int row = 0; row < rows; ++row)
        form.results().append(dir.filePath(QString("file%1.txt").arg(row % 1000)).toStdString());
    form.results().flush();
    form.form().ShowDateMI->trigger();
    form.form().ShowSizeMI->trigger();
    form.show();
    const Print print =
        printTo(&form, form.findChild<QAction*>("PrintListMI"), dir.filePath("list.pdf"));
    std::printf("%.0f %lld %lld\n", print.ms, print.gapMs, print.bytes);
    return print.bytes > 0 ? 0 : 1;
}

int printEditor(const QString& path) {
    QTemporaryDir dir;
    QPointer<TEditorForm> editor =
        TEditorForm::open(QFile::encodeName(path).toStdString(), nullptr);
    if (!editor) return 1;
    while (editor->loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const Print print = printTo(editor, editor->form().PrintMI, dir.filePath("text.pdf"));
    std::printf("%.0f %lld %lld\n", print.ms, print.gapMs, print.bytes);
    delete editor;
    return print.bytes > 0 ? 0 : 1;
}

// The search window as the program makes it, with its kept settings, shown;
// ends after its first paint.
int start(int argc, char* argv[]) {
    QApplication application(argc, argv);
    KeptSettings kept(KeptSettings::defaultPath());
    keptwindowsizes::keepIn(&kept);
    TSearchForm form({});
    TEditorForm editorForm;
    TPickEditorDialog pickEditorDialog(form.useInternalEditor(), &form);
    form.setPickEditorDialog(&pickEditorDialog);
    form.setKeptSettings(&kept);
    // Ends once the window has painted.
    struct FirstPaint : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            return false;
        }
    } firstPaint;
    form.installEventFilter(&firstPaint);
    form.show();
    application.exec();
    std::printf("%d %d\n", form.form().FileComboBox->count(), form.form().TextComboBox->count());
    return 0;
}

// Text of 1,000,000 lines of up to 89 characters, 90 MB, as editor_bench
// makes it.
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
        while (text.size() < 85) {
            if (!text.isEmpty()) text += ' ';
            text += words[random.bounded(20)];
        }
        block += text.left(89) + '\n';
        if (block.size() > (1 << 20)) out.write(std::exchange(block, {}));
    }
    out.write(block);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One run of this program with `arguments`: its line of figures and its time.
QList<double> runOnce(const QStringList& arguments, const QString& configHome = {},
                      double* wallMs = nullptr) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (!configHome.isEmpty()) environment.insert("XDG_CONFIG_HOME", configHome);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    if (wallMs) *wallMs = clock.nsecsElapsed() / 1e6;
    QList<double> figures;
    for (const QByteArray& figure : process.readAllStandardOutput().simplified().split(' '))
        figures << figure.toDouble();
    return figures;
}

int table(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int rows = option("--rows", "100000").toInt();
    const int runs = option("--runs", "3").toInt();
    const int pairs = option("--pairs", "21").toInt();
    QString file = option("--file", "/tmp/ferrit-editor-bench/text-1M-lines.txt");
    if (!QFile::exists(file)) {
        QDir().mkpath(QFileInfo(file).path());
        makeText(file);
    }

    std::vector<double> listMs, listGap, editorMs, editorGap;
    for (int run = 0; run < runs; ++run) {
        const QList<double> list = runOnce({"--list", QString::number(rows)});
        const QList<double> editor = runOnce({"--editor", file});
        if (list.size() == 3) listMs.push_back(list[0]), listGap.push_back(list[1]);
        if (editor.size() == 3) editorMs.push_back(editor[0]), editorGap.push_back(editor[1]);
    }
    std::printf("| print | time | longest event gap |\n|---|---|---|\n");
    std::printf("| %d list rows, date and size shown | %.0f ms | %.0f ms |\n", rows, median(listMs),
                median(listGap));
    std::printf("| %s | %.0f ms | %.0f ms |\n", qPrintable(QFileInfo(file).fileName()),
                median(editorMs), median(editorGap));

    // Full histories: 20 entries in each field, of 200 characters.
    QTemporaryDir full, none;
    {
        KeptSettings kept(full.filePath("ferrit/ferrit.ini"));
        for (int i = 0; i < KeptSettings::MaxHistory; ++i) {
            kept.addToHistory(KeptSettings::History::File,
                              QString("/home/someone/a/rather/long/path/%1/").arg(i) +
                                  QString(160, u'x') + "/*.txt");
            kept.addToHistory(KeptSettings::History::Text,
                              QString("text %1 ").arg(i) + QString(190, u'y'));
        }
        kept.setExternalEditor("/usr/bin/some-editor");
        kept.setWindowSize(KeptSettings::Window::Editor, QSize(900, 700));
        kept.writeNow();
    }
    std::vector<double> with, without;
    for (int pair = 0; pair < pairs; ++pair) {
        double ms = 0;
        const QList<double> counts = runOnce({"--start"}, full.path(), &ms);
        if (counts.value(0) != KeptSettings::MaxHistory) std::fprintf(stderr, "history not read\n");
        with.push_back(ms);
        runOnce({"--start"}, none.path(), &ms);
        without.push_back(ms);
    }
    std::printf("\n| start-up to the first paint | median of %d |\n|---|---|\n", pairs);
    std::printf("| with an INI file of full histories | %.1f ms |\n", median(with));
    std::printf("| without one | %.1f ms |\n", median(without));
    std::printf("| ratio | %.3f |\n", median(with) / median(without));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && QByteArray(argv[1]) == "--start") return start(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--list") {
        QApplication application(argc, argv);
        return printList(QByteArray(argv[2]).toInt());
    }
    if (argc >= 3 && QByteArray(argv[1]) == "--editor") {
        QApplication application(argc, argv);
        return printEditor(QString::fromLocal8Bit(argv[2]));
    }
    return table(argc, argv);
}
