// ferrit-find under a limit on its address space: many threads need no more
// memory than one, however deep the tree, and memory that cannot be had is
// said (standard error, exit 2), never a crash and never a silent gap.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <fstream>

#include "MemoryLimit.h"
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
    void poolWorkWithoutNewThreads();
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
    // Made once: a deep chain (many directories held at once) beside wide
    // directories of small files.
    static TestTree tree;
    static const bool made = [] {
        tree.chain("chain", std::vector<std::string>(6000, "d"), 500, "deep.txt");
        for (int d = 0; d < 8; ++d)
            for (int f = 0; f < 2500; ++f)
                tree.file("wide" + std::to_string(d) + "/f" + std::to_string(f) + ".txt",
                          f % 100 == 0 ? "a needle" : "hay");
        return true;
    }();
    QVERIFY(made);
    QStringList arguments = {"-r", "-j", QString::number(threads),
                             QString::fromStdString(tree.path("*"))};
    if (!text.isEmpty()) arguments << text;
    const Outcome unlimited = ferritFindWithin(RLIM_INFINITY, arguments);
    QCOMPARE(unlimited.exitCode, 0);
    const Outcome limited = ferritFindWithin(rlim_t(mebibytes) * MiB, arguments);
    QVERIFY2(!limited.crashed, limited.err.constData());
    if (limited.exitCode == 2) {
        QVERIFY2(limited.err.startsWith("ferrit-find: "), limited.err.constData());
        return;
    }
    QCOMPARE(limited.exitCode, 0);
    QCOMPARE(limited.out, unlimited.out);
    QCOMPARE(summaryOf(limited.err), summaryOf(unlimited.err));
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

QTEST_GUILESS_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
