// The walk on threads, many and one, against a plain walk: on seeded random trees
// (unreadable entries, links, FIFOs, deep paths, failures at random files),
// the same reports in the same order and the same counts; Stop, a fold change
// and Abort at random moments.

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "DescriptorLimit.h"
#include "FileField.h"
#include "FileReader.h"
#include "PackedDateTime.h"
#include "RecordingListener.h"
#include "RingAvailable.h"
#include "SearchEngine.h"
#include "TaskLimit.h"
#include "TestTree.h"
#include "ThreadedWalk.h"

namespace {

/// Every report as one line, in order.
class SequenceSink : public SearchListener {
public:
    std::string sequence;
    int entered = 0;
    int stopAt = 0;       // enterDirectory answers stop from this entry on; 0: never
    int foldFlipsAt = 0;  // the fold setting changes at this entry; 0: never
    bool fold = true;
    FailureAnswer answer = FailureAnswer::Ignore;

    bool enterDirectory() override {
        ++entered;
        sequence += "enter\n";
        if (foldFlipsAt != 0 && entered == foldFlipsAt) fold = !fold;
        return stopAt != 0 && entered >= stopAt;
    }
    void lookingAt(const std::string& path) override { sequence += "at " + path + '\n'; }
    void matched(const std::string& path) override { sequence += "found " + path + '\n'; }
    bool foldCase() override { return fold; }
    FailureAnswer scanFailed(const std::string& path) override {
        sequence += "failed " + path + '\n';
        return answer;
    }
    void notSearched(const std::string& path, int error) override {
        sequence += "not searched " + path + ' ' + std::to_string(error) + '\n';
    }
    void cannotGoOn(const std::string& path, Shortage) override {
        sequence += "cannot go on " + path + '\n';
    }
};

struct Run {
    std::string sequence;
    SearchCounters counters;
    bool aborted = false;
};

struct Case {
    std::string mask = "*";
    std::string text;
    bool ignoreCase = true;
    bool recursion = true;
    bool dateBound = false;
    int stopAt = 0;
    int foldFlipsAt = 0;
    bool abort = false;
    std::size_t blockSize = SearchEngine::DefaultBlockSize;
};

// How the files were read, beside what was reported.
struct Reading {
    FileExaminer::Reading how = FileExaminer::Reading::Ring;
    std::uint64_t* readOnRing = nullptr;  // adds the files read through the ring
};

Run search(const std::string& root, const Case& c, unsigned threads, Reading reading = {}) {
    SearchCriteria criteria;
    criteria.SearchRoot = root;
    criteria.SearchMask = c.mask;
    criteria.SearchString = c.ignoreCase ? foldAsciiUpper(c.text) : c.text;
    criteria.Recursion = c.recursion;
    if (c.dateBound) {
        criteria.CheckAfterDT = true;
        criteria.AfterDT = packed::pack(2015, 1, 1, 0, 0);
    }
    SequenceSink sink;
    sink.fold = c.ignoreCase;
    sink.stopAt = c.stopAt;
    sink.foldFlipsAt = c.foldFlipsAt;
    sink.answer =
        c.abort ? SearchListener::FailureAnswer::Abort : SearchListener::FailureAnswer::Ignore;
    SearchEngine engine(criteria, sink);
    engine.setThreads(threads);
    engine.setBlockSize(c.blockSize);
    engine.setReading(reading.how);
    engine.run();
    if (reading.readOnRing) *reading.readOnRing += engine.readOnRing();
    return {sink.sequence, engine.counters(), engine.aborted()};
}

// The same search as a plain recursive walk over the system's calls, for
// the walk on threads to be compared with: what every report should be.
class ReferenceWalk {
public:
    ReferenceWalk(const Case& c, SequenceSink& sink, const std::set<std::string>& failing)
        : m_case(c),
          m_sink(sink),
          m_failing(failing),
          m_text(c.ignoreCase ? foldAsciiUpper(c.text) : c.text) {}

    Run run(const std::string& root) {
        visit(AT_FDCWD, root, root);
        return {m_sink.sequence, m_counters, m_aborted};
    }

private:
    bool over() const { return m_stopped || m_aborted; }

    void visit(int parent, const std::string& name, const std::string& text) {
        if (m_sink.enterDirectory()) {
            m_stopped = true;
            return;
        }
        ++m_counters.DirCount;
        const bool fold = m_sink.foldCase();
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) {
            m_sink.notSearched(text, errno);
            return;
        }
        std::vector<std::string> names;
        if (DIR* d = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.emplace_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> subdirectories;
        for (const std::string& entry : names) {
            struct stat own {
            }, target{};
            if (::fstatat(fd, entry.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool followed = ::fstatat(fd, entry.c_str(), &target, 0) == 0;
            if (S_ISDIR(own.st_mode)) subdirectories.push_back(entry);
            if (S_ISDIR(own.st_mode) || (followed && S_ISDIR(target.st_mode))) continue;
            if (::fnmatch(m_case.mask.c_str(), entry.c_str(), 0) != 0) continue;
            const std::string path = text + entry;
            m_sink.lookingAt(path);
            ++m_counters.FileCount;
            int error = 0;
            const int verdict =
                examine(fd, entry, path, followed ? target : own, followed, fold, error);
            if (verdict > 0) {
                m_sink.matched(path);
                ++m_counters.MatchCount;
            } else if (error != 0) {
                m_sink.notSearched(path, error);
            } else if (verdict < 0 &&
                       m_sink.scanFailed(path) == SearchListener::FailureAnswer::Abort) {
                m_aborted = true;
                break;
            }
        }
        for (std::size_t i = 0; m_case.recursion && i < subdirectories.size() && !over(); ++i)
            visit(fd, subdirectories[i], text + subdirectories[i] + '/');
        ::close(fd);
    }

    // 1 found, 0 not, -1 failed; `error` set where it could not be opened.
    int examine(int fd, const std::string& entry, const std::string& path, const struct stat& st,
                bool followed, bool fold, int& error) {
        const std::int64_t size = followed ? st.st_size : 0;  // a dangling link: its own stamp
        if (m_case.dateBound &&
            packed::fromModificationTime(st.st_mtim.tv_sec) < packed::pack(2015, 1, 1, 0, 0))
            return 0;
        if (m_text.empty()) return 1;
        if (!followed || !S_ISREG(st.st_mode) || size < std::int64_t(m_text.size())) return 0;
        const int file = ::openat(fd, entry.c_str(), O_RDONLY | O_NONBLOCK);
        if (file < 0) {
            error = errno;
            return 0;
        }
        std::string contents(static_cast<std::size_t>(size), '\0');
        const bool read = ::read(file, contents.data(), contents.size()) == ssize_t(size);
        ::close(file);
        if (m_failing.count(path) > 0) return -1;
        if (!read) return 0;
        if (fold)
            for (char& c : contents)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return contents.find(m_text) != std::string::npos ? 1 : 0;
    }

    const Case& m_case;
    SequenceSink& m_sink;
    const std::set<std::string>& m_failing;
    const std::string m_text;
    SearchCounters m_counters;
    bool m_stopped = false;
    bool m_aborted = false;
};

Run reference(const std::string& root, const Case& c, const std::set<std::string>& failing) {
    SequenceSink sink;
    sink.fold = c.ignoreCase;
    sink.stopAt = c.stopAt;
    sink.foldFlipsAt = c.foldFlipsAt;
    sink.answer =
        c.abort ? SearchListener::FailureAnswer::Abort : SearchListener::FailureAnswer::Ignore;
    return ReferenceWalk(c, sink, failing).run(root);
}

std::string describe(const Run& run) {
    return run.sequence + "counted " + std::to_string(run.counters.DirCount) + ' ' +
           std::to_string(run.counters.FileCount) + ' ' + std::to_string(run.counters.MatchCount) +
           (run.aborted ? " aborted" : "") + '\n';
}

// The first line where two texts differ, with its number.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t line = 1, i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        if (a[i] == '\n') ++line;
        ++i;
    }
    const auto lineOf = [](const std::string& s, std::size_t at) {
        const std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return s.substr(from, s.find('\n', from) - from);
    };
    return "line " + std::to_string(line) + ": expected \"" + lineOf(a, i) + "\", threads \"" +
           lineOf(b, i) + '"';
}

/// A random tree: directories up to five deep, files with and without the
/// text (in either case, across block boundaries), links to files, to
/// directories and to nothing, FIFOs, unreadable files and directories, one
/// path deeper than 4096 bytes, old and new stamps.
void makeRandomTree(const TestTree& tree, quint32 seed, std::set<std::string>& failing) {
    QRandomGenerator random(seed);
    // Made unreadable once the tree is whole, a directory after what is in
    // it: they keep out the tree's maker as well, unless that is root.
    std::vector<std::string> unreadableFiles, unreadableDirs;
    std::vector<std::string> dirs{""};
    const int dirCount = 5 + random.bounded(40);
    for (int d = 0; d < dirCount; ++d) {
        const std::string& parent = dirs[random.bounded(int(dirs.size()))];
        if (std::count(parent.begin(), parent.end(), '/') >= 5) continue;
        const std::string dir = parent + "d" + std::to_string(d) + "/";
        tree.dir(dir);
        dirs.push_back(dir);
    }
    int n = 0;
    for (const std::string& dir : dirs) {
        const int files = random.bounded(12);
        for (int f = 0; f < files; ++f, ++n) {
            const std::string name = dir + (random.bounded(3) == 0 ? "F" : "f") +
                                     std::to_string(n) + (random.bounded(2) ? ".txt" : ".dat");
            std::string content(random.bounded(3000), '.');
            switch (random.bounded(4)) {
                case 0:
                    content.insert(random.bounded(int(content.size()) + 1), "needle");
                    break;
                case 1:
                    content.insert(random.bounded(int(content.size()) + 1), "NeEdLe");
                    break;
                default:
                    break;
            }
            tree.file(name, content);
            tree.stamp(name, 2010 + random.bounded(12), 6, 1, 12, 0);
            if (random.bounded(15) == 0) unreadableFiles.push_back(name);
            if (random.bounded(12) == 0) failing.insert(tree.path(name));
        }
        switch (random.bounded(6)) {
            case 0:
                tree.symlink(tree.path(dir) + "..", dir + "up");
                break;
            case 1:
                tree.symlink("missing", dir + "dangling.txt");
                break;
            case 2:
                tree.fifo(dir + "pipe.txt");
                break;
            case 3:
                if (n > 0) tree.symlink(tree.root(), dir + "top");
                break;
            default:
                break;
        }
        if (!dir.empty() && random.bounded(10) == 0) unreadableDirs.push_back(dir);
    }
    // One branch deeper than the system takes in one path.
    std::string deep = "deep/";
    for (int level = 0; level < 24; ++level) deep += std::string(200, char('a' + level)) + '/';
    tree.file(deep + "needle.txt", "a needle at the bottom");
    for (const std::string& file : unreadableFiles) tree.chmod(file, 0);
    // Made after their parents: closed before them.
    for (auto dir = unreadableDirs.rbegin(); dir != unreadableDirs.rend(); ++dir)
        tree.chmod(*dir, 0);
}

}  // namespace

class TestThreads : public QObject {
    Q_OBJECT
private slots:
    // First: the table of descriptors never shrinks.
    void descriptorTableGrownAtStart_data();
    void descriptorTableGrownAtStart();
    void sameReportsAsOneThread_data();
    void sameReportsAsOneThread();
    void largeFilesReadInParts();
    void deepCombUnderALowDescriptorLimit();
    void threadsThatCannotBeStarted_data();
    void threadsThatCannotBeStarted();
    void memoryTheCallerCannotHave_data();
    void memoryTheCallerCannotHave();
    void workerLetGoOfFinishesItsRing();
    void archiveFaultHoldsTheWorkers();
    void defaultThreadsOfTheCoresAllowed_data();
    void defaultThreadsOfTheCoresAllowed();
};

namespace {

// The size of this process's table of descriptors, as the kernel has it.
int descriptorTableSize() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("FDSize:", 0) == 0) return std::stoi(line.substr(7));
    return -1;
}

}  // namespace

void TestThreads::descriptorTableGrownAtStart_data() {
    QTest::addColumn<int>("limit");  // the soft limit; 0: as raised
    QTest::addColumn<int>("atLeast");
    QTest::newRow("a low limit: as far as the limit") << 511 << 512;
    QTest::newRow("the raised limit: what a search holds") << 0 << 2048;
}

// The table is grown while the program has one thread, so that a search's
// threads never wait for it to grow (each growth then waits for every core),
// within the limit, and with no descriptor left open.
void TestThreads::descriptorTableGrownAtStart() {
    QFETCH(int, limit);
    QFETCH(int, atLeast);
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    if (limit > 0) {
        rlimit soft = before;
        soft.rlim_cur = std::min<rlim_t>(before.rlim_max, rlim_t(limit));
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &soft) == 0);
    } else {
        descriptorlimit::raise();
    }
    if (descriptorlimit::current() < std::size_t(limit > 0 ? limit : atLeast))
        QSKIP("the hard limit on descriptors is lower than the case needs");
    const int open = openDescriptors();
    descriptorlimit::reserveTable();
    const int size = descriptorTableSize();
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
    QCOMPARE(openDescriptors(), open);
    QVERIFY2(size >= atLeast, qPrintable(QString("FDSize %1").arg(size)));
}

void TestThreads::sameReportsAsOneThread_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::newRow(qPrintable(QString("tree %1").arg(seed))) << seed;
}

void TestThreads::sameReportsAsOneThread() {
    QFETCH(quint32, seed);
    TestTree tree;
    tree.openToOthers();
    std::set<std::string> failing;
    makeRandomTree(tree, seed, failing);
    QRandomGenerator random(seed * 7919u);
    std::vector<Case> cases = {
        {.text = ""},
        {.mask = "*.txt", .text = ""},
        {.text = "needle"},
        {.text = "needle", .ignoreCase = false},
        {.text = "needle", .dateBound = true},
        {.text = "", .dateBound = true},
        {.mask = "f*", .text = "needle", .recursion = false},
        {.text = "needle", .blockSize = 7},
        {.text = "needle", .stopAt = 1 + random.bounded(12)},
        {.text = "", .stopAt = 1 + random.bounded(12)},
        {.text = "needle", .foldFlipsAt = 1 + random.bounded(12)},
        {.text = "needle", .abort = true},
    };
    FileReader::setFaultHook([&failing](std::string_view name) {
        for (const std::string& bad : failing)
            if (bad.size() >= name.size() &&
                bad.compare(bad.size() - name.size(), name.size(), name) == 0 &&
                bad[bad.size() - name.size() - 1] == '/')
                throw std::bad_alloc();
    });
    // The plain walk is the measure; many threads and one, on the ring and on
    // system calls, give the same.
    const auto compare = [&] {
        std::string differences;
        std::uint64_t onRing = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::string one = describe(reference(tree.root(), cases[i], failing));
            for (const auto how : {FileExaminer::Reading::Ring, FileExaminer::Reading::SystemCalls})
                for (const unsigned threads : {1u, 2u, 8u}) {
                    if (threads == 1 && how == FileExaminer::Reading::SystemCalls) continue;
                    const std::string many =
                        describe(search(tree.root(), cases[i], threads, {how, &onRing}));
                    if (one != many)
                        differences +=
                            "case " + std::to_string(i) + ", " + std::to_string(threads) +
                            (how == FileExaminer::Reading::Ring ? " threads on the ring: "
                                                                : " threads: ") +
                            firstDifference(one, many) + '\n';
                }
        }
        if (onRing == 0 && ringAvailable()) differences += "no file was read on the ring\n";
        return differences.empty() ? std::string("same") : differences;
    };
#ifdef __SANITIZE_THREAD__
    // The thread checker cannot follow a fork of a program that has run
    // threads: as this user, where the races are what is looked for.
    const std::string outcome = compare();
#else
    // As a user to whom permissions apply, so unreadable entries are.
    const std::string outcome = runUnprivileged(compare);
#endif
    FileReader::setFaultHook({});
    QVERIFY2(outcome == "same", outcome.c_str());
}

// Large files are read in parts by several threads: an occurrence across the
// boundary of two parts, in the last part, at the very end, or nowhere, and a
// failure in the middle of one, give what one thread gives.
void TestThreads::largeFilesReadInParts() {
    TestTree tree;
    const off_t size = 41 << 20;  // beyond the size read in parts, 21 parts
    const auto plant = [&tree](const std::string& name, off_t size, off_t at) {
        tree.sparse(name, size);
        if (at < 0) return;
        const int fd = ::open(tree.path(name).c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "needle", 6, at), ssize_t(6));
        ::close(fd);
    };
    plant("a-across-a-part-boundary", size, (8 << 20) - 3);
    plant("b-in-the-last-part", size, size - (1 << 20));
    plant("c-at-the-very-end", size, size - 6);
    plant("d-nowhere", size, -1);
    plant("e-failing", size, size - 6);
    plant("f-at-the-start", size, 0);
    FileReader::setFaultHook([](std::string_view name) {
        if (name == "e-failing") throw std::bad_alloc();
    });
    for (const std::size_t block : {SearchEngine::DefaultBlockSize, std::size_t(4096) * 7}) {
        const Case c{.text = "needle", .blockSize = block};
        const std::string one = describe(search(tree.root(), c, 1));
        const std::string many = describe(search(tree.root(), c, 8));
        QVERIFY2(one == many, firstDifference(one, many).c_str());
        QVERIFY2(one.find("found " + tree.path("a-across-a-part-boundary")) != std::string::npos &&
                     one.find("found " + tree.path("b-in-the-last-part")) != std::string::npos &&
                     one.find("found " + tree.path("c-at-the-very-end")) != std::string::npos &&
                     one.find("found " + tree.path("f-at-the-start")) != std::string::npos &&
                     one.find("found " + tree.path("d-nowhere")) == std::string::npos &&
                     one.find("failed " + tree.path("e-failing")) != std::string::npos,
                 one.c_str());
    }
    FileReader::setFaultHook({});
}

// A tree whose every level has a second subdirectory, visited only after
// everything below the first: each level waits for its handle, and under a
// descriptor limit the walk must give handles up and open them again on the
// way, never passing over a directory for want of a descriptor.
void TestThreads::deepCombUnderALowDescriptorLimit() {
    TestTree tree;
    std::string level;
    for (int depth = 0; depth < 700; ++depth) {
        tree.file(level + "z/hit.txt", "needle");
        level += "d/";
    }
    tree.dir(level);
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_max, ThreadedWalk::FewestDescriptors);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    const Case c{.text = "needle"};
    const Run one = search(tree.root(), c, 1);
    const Run many = search(tree.root(), c, 8);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
    QCOMPARE(one.counters.MatchCount, std::int64_t(700));
    const std::string a = describe(one), b = describe(many);
    QVERIFY2(a == b, firstDifference(a, b).c_str());
}

void TestThreads::threadsThatCannotBeStarted_data() {
    QTest::addColumn<int>("more");  // threads the limit leaves room for
    QTest::newRow("not one") << 0;
    QTest::newRow("two of eight") << 2;
}

// A limit on the user's processes (or on memory for the threads' stacks)
// leaves the search fewer threads than it asks for, or none: it searches with
// those it has and gives the same reports, or reports that it could not.
void TestThreads::threadsThatCannotBeStarted() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    QFETCH(int, more);
    TestTree tree;
    std::set<std::string> failing;
    makeRandomTree(tree, 7, failing);
    tree.openToOthers();
    const Case c{.text = "needle"};
    // As nobody when root: root starts threads beyond any such limit.
    const std::string outcome = runInChild(
        [&] {
            // Without a thread nothing can be looked at (the caller's reads
            // nothing of the search's), and that is said: the search cannot go on.
            const std::string expected = more == 0
                                             ? "cannot go on " + tree.root() + "\ncounted 0 0 0\n"
                                             : describe(reference(tree.root(), c, {}));
            if (!limitTasks(static_cast<rlim_t>(more))) return std::string("<no limit>");
            const std::string many = describe(search(tree.root(), c, 8));
            return expected == many ? std::string("same") : firstDifference(expected, many);
        },
        true);
    QVERIFY2(outcome == "same",
             outcome == "<child failed>" ? "the search ended the process" : outcome.c_str());
}

void TestThreads::memoryTheCallerCannotHave_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("names, 4 threads") << QString() << 4u;
    QTest::newRow("contents, 8 threads") << QStringLiteral("needle") << 8u;
}

// Memory that the walk's own thread cannot have (here: for what the sink
// does with the file being looked at) ends the walk, which says that it
// cannot go on, with the directory it was in: no failure of that directory's
// (whose box would offer to go on), and nothing follows.
void TestThreads::memoryTheCallerCannotHave() {
    QFETCH(QString, text);
    QFETCH(unsigned, threads);
    TestTree tree;
    for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt", "sub/deeper/d.txt", "z/e.txt"})
        tree.file(name, "a needle");
    class StarvedSink : public RecordingListener {
    public:
        void lookingAt(const std::string& path) override {
            if (path.ends_with("/c.txt")) throw std::bad_alloc();
            RecordingListener::lookingAt(path);
        }
    } sink;
    SearchCriteria criteria;
    criteria.SearchRoot = tree.root();
    criteria.SearchMask = "*.txt";
    criteria.SearchString = foldAsciiUpper(text.toStdString());
    criteria.Recursion = true;
    SearchEngine engine(criteria, sink);
    engine.setThreads(threads);
    engine.run();
    QCOMPARE(sink.resultText(tree.root()), std::string("a.txt\nsub/b.txt\n"));
    QCOMPARE(sink.failures, std::vector<std::string>{});
    QCOMPARE(sink.cutShort, std::vector<std::string>{tree.path("sub/") + ": memory"});
    QCOMPARE(sink.directoriesEntered, 2);
}

// The program ends (Close) while a worker is held in a file's read past the
// walk's end: the worker is let go of, and it finishes its batch on its ring
// while the caller takes the count of files read there. Under the thread
// checker, nothing of the two races.
void TestThreads::workerLetGoOfFinishesItsRing() {
    TestTree tree;
    for (int i = 0; i < 16; ++i) tree.file("f" + std::to_string(100 + i) + ".txt", "a needle");
    // Static: the hook outlives the search, as the worker may.
    static std::atomic<bool> held{false};
    held = false;
    FileReader::setFaultHook([](std::string_view) {
        if (!held.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(700));
    });
    class ClosingSink : public RecordingListener {
    public:
        bool closeRequested() override { return held.load(); }
    } sink;
    SearchCriteria criteria;
    criteria.SearchRoot = tree.root();
    criteria.SearchMask = "*";
    criteria.SearchString = "needle";
    SearchEngine engine(criteria, sink);
    engine.setThreads(2);
    // On a thread of its own, as the window's search runs: the checker
    // passes over what it sees on the test library's thread.
    std::uint64_t onRing = 0;
    std::thread([&] {
        engine.run();
        onRing = engine.readOnRing();
    }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the worker leaves
    FileReader::setFaultHook({});
    QVERIFY(held.load());
    QVERIFY(onRing <= 16);
}

namespace {

// A tar file of one member, as the format lays it out (no program is run:
// a fork under the thread checker is not to be had).
std::string tarOf(const std::string& name, const std::string& data) {
    std::string header(512, '\0');
    const auto put = [&header](std::size_t at, const std::string& field) {
        header.replace(at, field.size(), field);
    };
    char octal[32];
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(data.size()));
    put(124, octal);
    put(136, "00000000000");
    put(148, "        ");
    header[156] = '0';
    put(257, std::string("ustar\0"
                         "00",
                         8));
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    std::snprintf(octal, sizeof octal, "%06o", sum);
    put(148, std::string(octal) + std::string(1, '\0') + " ");
    std::string out = header + data;
    out.resize((out.size() + 511) / 512 * 512 + 1024, '\0');
    return out;
}

}  // namespace

// While the fault of an archive is being answered (a window's box), the
// workers take no task: no other archive is read meanwhile, however many are
// left, and the walk goes on after the answer.
void TestThreads::archiveFaultHoldsTheWorkers() {
    TestTree tree;
    std::string bad = tarOf("m.txt", std::string(600000, 'n'));
    bad.resize(5000);
    tree.file("a-bad.tar", bad);
    for (int d = 0; d < 40; ++d)
        for (int n = 0; n < 10; ++n)
            tree.file("d" + std::to_string(10 + d) + "/t" + std::to_string(n) + ".tar",
                      tarOf("m.txt", "a needle"));
    static std::atomic<int> otherReads{0};
    otherReads = 0;
    FileReader::setFaultHook([](std::string_view name) {
        if (name.find("bad") != std::string_view::npos) return;
        ++otherReads;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    class AnsweringSink : public RecordingListener {
    public:
        int readWhileAnswered = -1;
        FailureAnswer archiveFailed(const std::string& path, const std::string&) override {
            const int before = otherReads.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            readWhileAnswered = otherReads.load() - before;
            return RecordingListener::scanFailed(path);
        }
    } sink;
    sink.fold = false;
    SearchCriteria criteria;
    criteria.SearchRoot = tree.root();
    criteria.SearchMask = "*.txt";
    criteria.SearchString = "needle";
    criteria.Recursion = true;
    criteria.SearchArchives = true;
    SearchEngine engine(criteria, sink);
    engine.setThreads(12);
    std::thread([&] { engine.run(); }).join();
    FileReader::setFaultHook({});
    QCOMPARE(sink.failures, std::vector<std::string>{tree.path("a-bad.tar")});
    QCOMPARE(sink.readWhileAnswered, 0);
    QCOMPARE(sink.results.size(), std::size_t(400));
}

void TestThreads::defaultThreadsOfTheCoresAllowed_data() {
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("threads");
    // One per core but one from three cores on, at most 12.
    for (const auto& [cores, threads] : std::initializer_list<std::pair<int, int>>{
             {1, 1}, {2, 2}, {3, 2}, {4, 3}, {13, 12}, {14, 12}})
        QTest::addRow("%d cores", cores) << cores << threads;
}

// As `taskset` runs a program: the process may run on some of the machine's
// cores, and the search takes as many threads as those allow.
void TestThreads::defaultThreadsOfTheCoresAllowed() {
    QFETCH(int, cores);
    QFETCH(int, threads);
    cpu_set_t own;
    QVERIFY(::sched_getaffinity(0, sizeof own, &own) == 0);
    if (CPU_COUNT(&own) < cores) QSKIP("this process may run on fewer cores");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &allowed);
            ++taken;
        }
    // In a child, so that this process keeps its cores.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::sched_setaffinity(0, sizeof allowed, &allowed) != 0) ::_exit(255);
        ::_exit(static_cast<int>(SearchEngine::defaultThreads()));
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), threads);
}

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
