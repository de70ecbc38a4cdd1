// Times one search run in the real search window, from the click on Search to
// the summary line, on whatever platform Qt is given (offscreen in run.sh).
//
//   window_bench [-r] [-c] [--start] [--columns] [--reader] [--settle MS] [--list FILE]
//                [--gaps] [--copy-all] [--sort KEY] FILES [TEXT]
//
// Prints "<milliseconds> <matches>"; --list writes the listed entries, one per
// line; --gaps adds the longest time in milliseconds in which the window
// handled no event (a timer due every millisecond measures it). --start hands
// FILES and TEXT to the window as its start-up arguments, as `ferrit FILES TEXT`
// does, instead of typing them into the fields. --columns ticks Options > Show
// file date/time and Show file size first; --settle lets the window go on for
// MS milliseconds after the summary (the columns fetch the values of the rows
// in view meanwhile), for measures of the whole process. --copy-all then
// presses Ctrl+Shift+C in the list and adds the milliseconds until the
// clipboard holds every row (and, with --gaps, the longest time without an
// event meanwhile). --reader runs as while an assistive technology is
// active, from before the search: with --columns the list then fetches the
// values of every row, and after the summary (and any --settle) the
// milliseconds until the last of them came are added (with --gaps, and the
// longest time without an event meanwhile). --sort KEY then sorts the list
// as Sort by does (KEY: Name, Folder, Date, Size; ascending) and adds the
// milliseconds until it shows the order (with --gaps, and the longest time
// without an event meanwhile).

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "KeptPoolThreads.h"
#include "MemoryLimit.h"
#include "ResultColumns.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "ResultSorter.h"
#include "TSearchForm.h"

int main(int argc, char* argv[]) {
    // As the program starts (app/main.cpp).
    memorylimit::fitThreadsToLimit();
    QApplication application(argc, argv);
    memorylimit::keepPoolThreads();
    bool recursion = false, caseSensitive = false, gaps = false, start = false, columns = false,
         copyAll = false, reader = false;
    int settle = 0;
    QString listFile;
    QString sortKey;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "-r")
            recursion = true;
        else if (a == "-c")
            caseSensitive = true;
        else if (a == "--gaps")
            gaps = true;
        else if (a == "--start")
            start = true;
        else if (a == "--columns")
            columns = true;
        else if (a == "--copy-all")
            copyAll = true;
        else if (a == "--reader")
            reader = true;
        else if (a == "--settle" && i + 1 < argc)
            settle = std::atoi(argv[++i]);
        else if (a == "--sort" && i + 1 < argc)
            sortKey = QString::fromLatin1(argv[++i]);
        else if (a == "--list" && i + 1 < argc)
            listFile = QString::fromLocal8Bit(argv[++i]);
        else
            operands.emplace_back(argv[i]);
    }
    if (operands.empty() || operands.size() > 2) {
        std::fprintf(stderr,
                     "usage: window_bench [-r] [-c] [--start] [--columns] [--reader] [--settle MS] "
                     "[--list FILE] [--gaps] [--copy-all] [--sort KEY] FILES [TEXT]\n");
        return 2;
    }
    // Unless --start, the File field is filled in as a user types it, not
    // through start-up's look-up (which treats a pattern whose first match is
    // a directory as one).
    TSearchForm form(start ? operands : std::vector<std::string>{});
    Ui::SearchForm& ui = form.form();
    if (!start) {
        ui.FileComboBox->setEditText(QString::fromLocal8Bit(operands[0].c_str()));
        if (operands.size() == 2) ui.TextComboBox->setEditText(QString::fromStdString(operands[1]));
    }
    ui.IncludeSubsCheckBox->setChecked(recursion);
    ui.IgnoreCaseCheckBox->setChecked(!caseSensitive);
    if (columns) {
        ui.ShowDateMI->trigger();
        ui.ShowSizeMI->trigger();
    }
    // What the platform's bridge tells when a screen reader is there.
    if (reader) QAccessible::setActive(true);
    int fetched = 0;
    QObject::connect(&ui.ListBox->columns(), &ResultColumns::arrived, [&fetched] { ++fetched; });
    form.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    QTimer ticks;
    qint64 lastTick = 0, longestGap = 0;
    if (gaps) {
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = timer.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        ticks.start();
    }
    timer.start();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    const qint64 ms = timer.elapsed();
    longestGap = std::max(longestGap, ms - lastTick);
    std::printf("%lld %lld", static_cast<long long>(ms),
                static_cast<long long>(form.results().lineCount()));
    if (gaps) std::printf(" %lld", static_cast<long long>(longestGap));
    std::fprintf(stderr, "%s\n", qPrintable(ui.ResultLabel->text()));
    if (settle > 0) QTest::qWait(settle);

    if (reader && columns) {
        const qint64 begun = timer.elapsed();
        lastTick = begun;
        longestGap = 0;
        while (fetched < form.results().lineCount())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longestGap = std::max(longestGap, timer.elapsed() - lastTick);
        std::printf(" %lld", static_cast<long long>(timer.elapsed() - begun));
        if (gaps) std::printf(" %lld", static_cast<long long>(longestGap));
    }

    if (copyAll) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        bool copied = false;
        QObject::connect(clipboard, &QClipboard::dataChanged, [&] { copied = true; });
        ui.ListBox->setFocus();
        QApplication::processEvents();
        const qint64 begun = timer.elapsed();
        lastTick = begun;
        longestGap = 0;
        QTest::keyClick(ui.ListBox, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        while (!copied) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 copyMs = timer.elapsed() - begun;
        longestGap = std::max(longestGap, timer.elapsed() - lastTick);
        std::printf(" %lld", static_cast<long long>(copyMs));
        if (gaps) std::printf(" %lld", static_cast<long long>(longestGap));
        if (clipboard->text().count(u'\n') + 1 != form.results().lineCount()) return 1;
    }
    if (!sortKey.isEmpty()) {
        auto* item = form.findChild<QAction*>("Sort" + sortKey + "MI");
        if (!item) return 2;
        bool sorted = false;
        QObject::connect(&ui.ListBox->sorter(), &ResultSorter::sorted, [&] { sorted = true; });
        const qint64 begun = timer.elapsed();
        lastTick = begun;
        longestGap = 0;
        item->trigger();
        while (!sorted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longestGap = std::max(longestGap, timer.elapsed() - lastTick);
        std::printf(" %lld", static_cast<long long>(timer.elapsed() - begun));
        if (gaps) std::printf(" %lld", static_cast<long long>(longestGap));
    }
    std::printf("\n");

    if (!listFile.isEmpty()) {
        QFile out(listFile);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        for (int row = 0; row < form.results().lineCount(); ++row) {
            const std::string_view line = form.results().line(row);
            out.write(line.data(), static_cast<qint64>(line.size()));
            out.write("\n", 1);
        }
    }
    return 0;
}
