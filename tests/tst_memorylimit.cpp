// ferrit-find and the window under a limit on their address space: many
// threads need no more memory than one, however deep the tree, and memory
// that cannot be had is said (ferrit-find: standard error, exit 2; the
// window: its box, or where not even the box can be had, one line and exit
// 1), never a crash and never a silent gap.

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QMap>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>

#include "AnnouncingChild.h"
#include "KeptPoolThreads.h"
#include "MemoryLimit.h"
#include "OutOfMemoryExit.h"
#include "RecordingListener.h"
#include "SearchEngine.h"
#include "TestTree.h"

namespace {

struct Outcome {
    bool crashed = true;  // a signal ended it, or it did not end
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome ferritFindWithin(rlim_t bytes, const QStringList& arguments) {
    QProcess process;
    process.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral(FERRIT_FIND_PATH), arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::CrashExit, process.exitCode(),
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Standard error without the time taken.
QByteArray summaryOf(const QByteArray& err) { return err.left(err.indexOf(" searched in")); }

// A deep chain (many directories held at once) beside wide directories of
// small files; made once.
const TestTree& limitTree() {
    static TestTree tree;
    static const bool made = [] {
        tree.chain("chain", std::vector<std::string>(6000, "d"), 500, "deep.txt");
        for (int d = 0; d < 8; ++d)
            for (int f = 0; f < 2500; ++f)
                tree.file("wide" + std::to_string(d) + "/f" + std::to_string(f) + ".txt",
                          f % 100 == 0 ? "a needle" : "hay");
        return true;
    }();
    Q_UNUSED(made);
    return tree;
}

// A result of the whole search that a limited one lacks with no word for it:
// not below a directory that failed, not a file that failed, and not after
// the walk said it could not go on. Empty when every one is accounted for.
QString missingUnexplained(const QStringList& got, const QStringList& all,
                           const QStringList& failed, bool cut) {
    const auto explained = [&failed](const QString& path) {
        return std::any_of(failed.begin(), failed.end(),
                           [&path](const QString& f) { return path.startsWith(f); });
    };
    qsizetype next = 0;
    for (const QString& path : got) {
        const qsizetype found = all.indexOf(path, next);
        if (found < 0) return "listed out of order, or not a result: " + path;
        for (; next < found; ++next)
            if (!explained(all[next])) return "missing: " + all[next];
        next = found + 1;
    }
    for (; next < all.size(); ++next)
        if (!cut && !explained(all[next]))
            return "missing at the end, with no word that the search could not go on: " + all[next];
    return {};
}

// The same for ferrit-find, by what it said on standard error.
QString missingUnexplained(const Outcome& limited, const Outcome& whole) {
    QStringList failed;
    bool cut = false;
    const QString failure = QStringLiteral("ferrit-find: An error occurred searching ");
    for (const QString& line : QString::fromLocal8Bit(limited.err).split('\n')) {
        if (line == "ferrit-find: not enough memory to go on" ||
            line == "ferrit-find: no thread could be started for the search")
            cut = true;
        if (line.startsWith(failure)) failed << line.mid(failure.size());
    }
    const auto lines = [](const QByteArray& out) {
        return QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts);
    };
    return missingUnexplained(lines(limited.out), lines(whole.out), failed, cut);
}

constexpr rlim_t MiB = 1024 * 1024;

// The sanitizers reserve terabytes of address space at start: no limit a
// test could set lets such a program run. The release build runs these.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

}  // namespace

class TestMemoryLimit : public QObject {
    Q_OBJECT
private slots:
    void deepChainOnManyThreads();
    void memoryThatCannotBeHad_data();
    void memoryThatCannotBeHad();
    void windowThatRunsOutOfMemory_data();
    void windowThatRunsOutOfMemory();
    void endedForWantOfMemory_data();
    void endedForWantOfMemory();
    void poolWorkWithoutNewThreads();
    void searchLeavesThreadSettingsAlone();
};

// The most memory a run of ferrit-find held at once, in KiB; -1 when it did
// not end by itself.
long peakResidentKib(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(FERRIT_FIND_PATH)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, FERRIT_FIND_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
    return usage.ru_maxrss;
}

// A chain of 20,000 directories: one thread searches it in a few MiB, and so
// must four (a copy of the whole way down per directory took a GiB).
void TestMemoryLimit::deepChainOnManyThreads() {
    TestTree tree;
    const std::string listed =
        tree.chain("", std::vector<std::string>(20000, "d"), 20000, "bottom.txt");
    const std::string files = tree.path("*.txt");
    const long oneKib = peakResidentKib({"-j", "1", "-r", files});
    const long fourKib = peakResidentKib({"-j", "4", "-r", files});
    QVERIFY(oneKib > 0);
    QVERIFY2(fourKib > 0 && fourKib < oneKib + 64 * 1024,
             qPrintable(
                 QStringLiteral("%1 KiB on one thread, %2 KiB on four").arg(oneKib).arg(fourKib)));
    // Where the program can run under a limit on its address space, four
    // threads also find within it what one does.
    if (sanitized()) return;
    const QStringList arguments = {"-r", QString::fromStdString(files)};
    const Outcome one = ferritFindWithin(768 * MiB, QStringList{"-j", "1"} + arguments);
    const Outcome four = ferritFindWithin(768 * MiB, QStringList{"-j", "4"} + arguments);
    QVERIFY(!one.crashed);
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(one.out, QByteArray::fromStdString(tree.root() + listed));
    QVERIFY2(!four.crashed, four.err.constData());
    QCOMPARE(summaryOf(four.err), summaryOf(one.err));
    QCOMPARE(four.exitCode, 0);
    QCOMPARE(four.out, one.out);
}

void TestMemoryLimit::memoryThatCannotBeHad_data() {
    QTest::addColumn<int>("mebibytes");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QString>("text");
    for (const int mebibytes : {64, 80, 128, 256})
        for (const int threads : {1, 4, 15})
            for (const QString& text : {QString(), QStringLiteral("needle")})
                QTest::addRow("%d MiB, %d thread(s), %s", mebibytes, threads,
                              text.isEmpty() ? "names" : "text")
                    << mebibytes << threads << text;
}

// However little memory there is, the search either gives every result of
// an unlimited run, or says what it could not do and exits with 2.
void TestMemoryLimit::memoryThatCannotBeHad() {
    if (sanitized()) QSKIP("a sanitized program cannot run under a limit on its address space");
    QFETCH(int, mebibytes);
    QFETCH(int, threads);
    QFETCH(QString, text);
    QStringList arguments = {"-r", "-j", QString::number(threads),
                             QString::fromStdString(limitTree().path("*"))};
    if (!text.isEmpty()) arguments << text;
    const Outcome unlimited = ferritFindWithin(RLIM_INFINITY, arguments);
    QCOMPARE(unlimited.exitCode, 0);
    const Outcome limited = ferritFindWithin(rlim_t(mebibytes) * MiB, arguments);
    QVERIFY2(!limited.crashed, limited.err.constData());
    if (limited.exitCode == 2) {
        // Every result not listed is accounted for: a directory or a file
        // said to have failed holds it, or the walk said it could not go on.
        QVERIFY2(limited.err.startsWith("ferrit-find: "), limited.err.constData());
        const QString unexplained = missingUnexplained(limited, unlimited);
        QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained + '\n' + limited.err));
        return;
    }
    QCOMPARE(limited.exitCode, 0);
    QCOMPARE(limited.out, unlimited.out);
    QCOMPARE(summaryOf(limited.err), summaryOf(unlimited.err));
}

namespace {

// What the window under a limit did, as its test build tells it
// (ScriptedSearch.h): its boxes, a line each, and its summary.
struct WindowOutcome {
    bool crashed = true;  // a signal ended it, or it did not end
    int exitCode = -1;
    QStringList boxes;
    QStringList results;
    QString summary;  // none: the run did not end
    QByteArray err;
};

WindowOutcome windowWithin(rlim_t bytes, const QString& platform, const std::string& display) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FERRIT_SEARCH_AT_START", "recursive");
    env.insert("QT_QPA_PLATFORM", platform);
    if (!display.empty()) env.insert("DISPLAY", QString::fromStdString(display));
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral(FERRIT_SEAMS_PATH),
                  {QString::fromStdString(limitTree().root()), "needle"});
    WindowOutcome outcome;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    outcome.err = process.readAllStandardError();
    for (const QString& line :
         QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("box: ")) outcome.boxes << line.mid(5);
        if (line.startsWith("result: ")) outcome.results << line.mid(8);
        if (line.startsWith("summary: ")) outcome.summary = line.mid(9);
    }
    return outcome;
}

// The X server for the window on xcb, started once; empty where there is none.
const std::string& xServer() {
    static AnnouncingChild server;
    static const std::string display = [] {
        const std::string number = server.start(
            "Xvfb", {"-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            std::chrono::seconds(30));
        return number.empty() ? std::string() : ':' + number;
    }();
    return display;
}

}  // namespace

void TestMemoryLimit::windowThatRunsOutOfMemory_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("mebibytes");
    for (const QString& platform : {QStringLiteral("offscreen"), QStringLiteral("xcb")})
        for (int mebibytes = 100; mebibytes <= 160; mebibytes += 5)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 MiB").arg(platform).arg(mebibytes)))
                << platform << mebibytes;
}

// A recursive content search in the window, under a limit that the search
// meets: either every box it shows is made and answered (the failure of one
// directory or file with Abort and Ignore, in its place; the walk's own end,
// for want of memory or of threads, with OK alone, last, and a summary that
// says the search is not complete), every result missing is accounted for by
// a box, the run ends and the window answers; or, where the toolkit itself
// cannot have memory, the program ends with one line and exit 1. Never on a
// signal.
void TestMemoryLimit::windowThatRunsOutOfMemory() {
    if (sanitized()) QSKIP("a sanitized program cannot run under a limit on its address space");
    QFETCH(QString, platform);
    QFETCH(int, mebibytes);
    const std::string display = platform == "xcb" ? xServer() : std::string();
    if (platform == "xcb" && display.empty()) QSKIP("no X server (Xvfb) could be started");
    static QMap<QString, WindowOutcome> wholes;
    if (!wholes.contains(platform)) {
        const WindowOutcome whole = windowWithin(RLIM_INFINITY, platform, display);
        QVERIFY2(!whole.crashed && whole.exitCode == 0 && whole.boxes.isEmpty(),
                 whole.err.constData());
        wholes[platform] = whole;
    }
    const WindowOutcome& whole = wholes[platform];
    const WindowOutcome limited = windowWithin(rlim_t(mebibytes) * MiB, platform, display);
    const QString seen = QStringLiteral("exit %1, %2 boxes, summary '%3'; %4")
                             .arg(limited.exitCode)
                             .arg(limited.boxes.size())
                             .arg(limited.summary, QString::fromLocal8Bit(limited.err.right(300)));
    QVERIFY2(!limited.crashed, qPrintable(seen));
    if (limited.exitCode == 1) {
        QVERIFY2(limited.err.contains("ferrit: not enough memory to go on\n") ||
                     limited.err.contains("Ferrit cannot open the display"),
                 qPrintable(seen));
        return;
    }
    QVERIFY2(limited.exitCode == 0 && !limited.summary.isEmpty(), qPrintable(seen));
    bool cut = false;
    QStringList failed;
    const QString failure = QStringLiteral("Error | An error occurred searching ");
    for (const QString& box : limited.boxes) {
        QVERIFY2(!cut, qPrintable("a box after the search could not go on: " + box));
        cut =
            (box.startsWith("Error | Not enough memory to go on: the search stopped at ") ||
             box.startsWith("Error | No thread could be started for the search: it stopped at ")) &&
            box.endsWith(" | OK");
        if (cut) continue;
        QVERIFY2(box.startsWith(failure) && box.endsWith(" | &Abort &Ignore"), qPrintable(box));
        failed << box.mid(failure.size()).section(" | ", 0, 0);
    }
    QCOMPARE(limited.summary.endsWith(" (incomplete)"), cut);
    const QString unexplained = missingUnexplained(limited.results, whole.results, failed, cut);
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained + "; " + seen));
    if (limited.boxes.isEmpty())
        QCOMPARE(limited.summary.section(" searched in", 0, 0),
                 whole.summary.section(" searched in", 0, 0));
}

void TestMemoryLimit::endedForWantOfMemory_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("ending");  // "exit 1" with the line, or the signal
    QTest::newRow("a std::bad_alloc that nothing catches") << "uncaught"
                                                           << "exit 1";
    QTest::newRow("a crash with the address space all but used up") << "crash"
                                                                    << "exit 1";
    QTest::newRow("a crash with room left: a crash") << "roomy crash"
                                                     << "signal 11";
    QTest::newRow("another exception that nothing catches: an abort") << "other"
                                                                      << "signal 6";
}

// How the window's program ends where the toolkit itself has no memory left:
// one line and exit 1, in place of an abort or a crash; any other crash
// stays what it was.
void TestMemoryLimit::endedForWantOfMemory() {
    if (sanitized()) QSKIP("a sanitized program cannot run under a limit on its address space");
    QFETCH(QString, how);
    QFETCH(QString, ending);
    const std::string way = how.toStdString();
    int err[2];
    QVERIFY(::pipe(err) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        const auto mapped = [] {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            return rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
        };
        // 4 MiB left, or 256: a crash counts as a failed allocation when
        // less than 16 are.
        const rlim_t room = (way == "roomy crash" ? 256 : 4) * MiB;
        const rlim_t bound = mapped() + room;
        const rlimit limit{bound, bound}, noCore{0, 0};
        if (::setrlimit(RLIMIT_AS, &limit) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0)
            ::_exit(3);
        outofmemory::endWhenExhausted("ferrit: not enough memory to go on\n");
        if (way == "uncaught" || way == "other") {
            // Through a function that lets nothing out, as the toolkit's
            // frames do: std::terminate.
            const std::function<void()> fail = [&way] {
                if (way == "uncaught") throw std::bad_alloc();
                throw std::runtime_error("another failure");
            };
            [&fail]() noexcept { fail(); }();
        }
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        ::_exit(4);
    }
    ::close(err[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(err[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    const QString ended = WIFEXITED(status) ? QStringLiteral("exit %1").arg(WEXITSTATUS(status))
                                            : QStringLiteral("signal %1").arg(WTERMSIG(status));
    QCOMPARE(ended, ending);
    if (ending == "exit 1") QCOMPARE(said, QByteArray("ferrit: not enough memory to go on\n"));
}

// The window's painting hands parts of large areas to the toolkit's shared
// pool and waits for them. Under a limit on the address space, once no
// thread can be started any more, that work must still be done.
void TestMemoryLimit::poolWorkWithoutNewThreads() {
    if (sanitized()) QSKIP("a sanitized program cannot run under a limit on its address space");
    const std::string outcome = runInChild(
        [] {
            const auto addressSpace = [] {
                long pages = 0;
                std::ifstream("/proc/self/statm") >> pages;
                return rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
            };
            const rlim_t before = addressSpace();
            const rlimit roomy{before + 256 * MiB, before + 256 * MiB};
            if (::setrlimit(RLIMIT_AS, &roomy) != 0) return std::string("no limit");
            memorylimit::fitThreadsToLimit();
            memorylimit::keepPoolThreads();
            // What the process has now and 1 MiB: no thread's stack fits.
            const rlim_t now = addressSpace();
            const rlimit tight{now + MiB, now + MiB};
            if (::setrlimit(RLIMIT_AS, &tight) != 0) return std::string("no tight limit");
            QSemaphore done;
            for (int i = 0; i < 8; ++i)
                QThreadPool::globalInstance()->start([&done] { done.release(); });
            return std::string(done.tryAcquire(8, 5000) ? "done" : "not done");
        },
        false);
    QVERIFY2(outcome == "done", outcome.c_str());
}

// The programs fit their threads to a limit once, at start; a search under a
// limit leaves the stack size threads get alone, which the toolkit's later
// threads share.
void TestMemoryLimit::searchLeavesThreadSettingsAlone() {
    TestTree tree;
    tree.file("a/found.txt", "a needle");
    const std::string outcome = runInChild(
        [&tree] {
            // A limit that limits nothing, so that a sanitized test runs it too.
            const rlimit vast{RLIM_INFINITY - 1, RLIM_INFINITY - 1};
            if (::setrlimit(RLIMIT_AS, &vast) != 0) return std::string("no limit");
            const auto defaultStack = [] {
                pthread_attr_t attributes;
                std::size_t stack = 0;
                if (::pthread_getattr_default_np(&attributes) != 0) return stack;
                ::pthread_attr_getstacksize(&attributes, &stack);
                ::pthread_attr_destroy(&attributes);
                return stack;
            };
            const std::size_t before = defaultStack();
            SearchCriteria criteria;
            criteria.SearchRoot = tree.root();
            criteria.SearchMask = "*";
            criteria.Recursion = true;
            RecordingListener listener;
            SearchEngine engine(criteria, listener);
            engine.setThreads(4);
            engine.run();
            if (engine.counters().MatchCount != 1) return std::string("not found");
            const std::size_t after = defaultStack();
            return after == before
                       ? std::string("alone")
                       : "stack " + std::to_string(before) + " made " + std::to_string(after);
        },
        false);
    QCOMPARE(outcome, std::string("alone"));
}

QTEST_GUILESS_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
