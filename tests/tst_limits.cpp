// The search's limits: names matched without letter case, hidden entries,
// folders skipped, sizes, one file system; in the engine and in ferrit-find,
// on one thread and on many.

#include <fnmatch.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <clocale>
#include <functional>
#include <string>
#include <tuple>

#include "NamePattern.h"
#include "RecordingListener.h"
#include "RingAvailable.h"
#include "SearchEngine.h"
#include "SizeText.h"
#include "TestTree.h"

namespace {

using Limits = std::function<void(SearchCriteria&)>;

// A name's bytes for a table, which would take a plain literal as UTF-8.
QByteArray operator""_b(const char* text, std::size_t length) {
    return QByteArray(text, static_cast<qsizetype>(length));
}

struct Run {
    std::string results;  // relative to the root, a line each
    SearchCounters counters;
};

Run walk(const std::string& root, const std::string& mask, const std::string& text,
         const Limits& limits, unsigned threads) {
    SearchCriteria criteria;
    criteria.SearchRoot = root;
    criteria.SearchMask = mask;
    criteria.SearchString = text;
    criteria.Recursion = true;
    if (limits) limits(criteria);
    RecordingListener sink;
    SearchEngine engine(criteria, sink);
    engine.setThreads(threads);
    engine.run();
    return {sink.resultText(root), engine.counters()};
}

std::string countersText(const SearchCounters& c) {
    return std::to_string(c.MatchCount) + " " + std::to_string(c.FileCount) + " " +
           std::to_string(c.DirCount);
}

// Every limit's cases share one tree: the same entries, seen through each.
void makeTree(const TestTree& tree) {
    tree.file("IMG_0001.JPG", "x");
    tree.file("img_2.jpg", "x");
    tree.file("Photo.Jpg", "x");
    tree.file("notes.txt", "x");
    tree.file("caf\xe9.JPG", "x");       // Latin-1, not UTF-8
    tree.file("\xc3\x89t\xc3\xa9.jpg");  // "Été" in UTF-8: only a-z fold
    tree.file(".hidden.jpg", "x");
    tree.file(".git/config", "x");
    tree.file(".git/objects/o.jpg", "x");
    tree.file("src/main.jpg", "x");
    tree.file("src/node_modules/pkg/index.jpg", "x");
    tree.file("src/node_modules2/n.jpg", "x");
    tree.file("deep/a/b/node_modules/d.jpg", "x");
    tree.file("deep/a/b/kept.jpg", "x");
    tree.symlink(tree.path("src/node_modules"), "linked_modules");
    tree.file("sizes/zero.bin");
    tree.file("sizes/b999.bin", std::string(999, 'x'));
    tree.file("sizes/b1000.bin", std::string(1000, 'x'));
    tree.file("sizes/b1001.bin", std::string(1001, 'x'));
    tree.file("sizes/k1024.bin", std::string(1024, 'x'));
    tree.sparse("sizes/sparse.bin", off_t(5) << 30);
    tree.fifo("sizes/fifo.bin");
    tree.symlink(tree.path("sizes/gone"), "sizes/dangling.bin");
    tree.symlink(tree.path("sizes/b1001.bin"), "sizes/link.bin");
}

struct FindOutcome {
    int exitCode = -1;
    std::string out;  // relative to the root
    QByteArray err;
};

FindOutcome ferritFind(const std::string& root, QStringList arguments) {
    QProcess process;
    process.start(QString::fromUtf8(FERRIT_FIND_PATH), arguments);
    if (!process.waitForFinished(60000)) return {};
    std::string out = process.readAllStandardOutput().toStdString();
    std::string relative;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        relative +=
            (line.compare(0, root.size(), root) == 0 ? line.substr(root.size()) : line) + '\n';
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return {process.exitCode(), relative, process.readAllStandardError()};
}

}  // namespace

class TestLimits : public QObject {
    Q_OBJECT
private slots:
    void sizesAsTyped_data();
    void sizesAsTyped();
    void foldedPatternAgreesWithFnmatch();
    void limits_data();
    void limits();
    void hiddenRootIsSearched();
    void sizesReadEachWay_data();
    void sizesReadEachWay();
    void otherFileSystemIsNotEntered();
    void badLimitOptions_data();
    void badLimitOptions();
};

void TestLimits::sizesAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");  // -1: refused
    QTest::newRow("bytes") << "500" << qint64(500);
    QTest::newRow("b") << "7b" << qint64(7);
    QTest::newRow("k is 1000") << "10k" << qint64(10000);
    QTest::newRow("K too") << "10K" << qint64(10000);
    QTest::newRow("M") << "2M" << qint64(2000000);
    QTest::newRow("G") << "1G" << qint64(1000000000);
    QTest::newRow("T") << "1t" << qint64(1000000000000);
    QTest::newRow("Ki is 1024") << "1Ki" << qint64(1024);
    QTest::newRow("Mi") << "2mi" << qint64(2 << 20);
    QTest::newRow("Gi") << "5Gi" << (qint64(5) << 30);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("unit alone") << "k" << qint64(-1);
    QTest::newRow("negative") << "-5" << qint64(-1);
    QTest::newRow("unknown unit") << "5x" << qint64(-1);
    QTest::newRow("blank") << "5 k" << qint64(-1);
    QTest::newRow("fraction") << "1.5M" << qint64(-1);
    QTest::newRow("too large") << "9223372036854775808" << qint64(-1);
    QTest::newRow("too large with unit") << "9000000000Gi" << qint64(-1);
}

void TestLimits::sizesAsTyped() {
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const std::optional<std::int64_t> read = sizeFromText(text.toStdString());
    QCOMPARE(read.value_or(-1), bytes);
}

// Without a locale, fnmatch's own folding is a-z alone: the folded
// pattern, spelled out for fnmatch without it, must answer as that does,
// brackets, ranges, negations and escapes included.
void TestLimits::foldedPatternAgreesWithFnmatch() {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    QRandomGenerator random(33);
    const auto pick = [&](std::string_view from) { return from[random.bounded(int(from.size()))]; };
    const std::string_view letters = "aBmqYz";
    // Pieces of patterns: characters, wildcards, and bracket expressions
    // with ranges across and within the cases, negations, a leading ']' and
    // a trailing '-', escapes, and a bracket never closed.
    const auto piece = [&]() -> std::string {
        switch (random.bounded(6)) {
            case 0:
                return std::string(1, pick("aBmqYz-.!]\xe9"));
            case 1:
                return std::string(1, pick("*?"));
            case 2:
                return std::string{'\\', pick(letters)};
            case 3:
                return std::string(1, pick(letters));
            default: {
                std::string bracket = "[";
                if (random.bounded(3) == 0) bracket += pick("!^");
                if (random.bounded(5) == 0) bracket += ']';
                for (int i = 1 + random.bounded(3); i > 0; --i) {
                    bracket += pick(letters);
                    // A range within one case: across the cases, fnmatch
                    // folds the ends, where a-z folding takes the letters.
                    if (random.bounded(2) == 0) {
                        const char lo = bracket.back();
                        const char top = lo >= 'a' ? 'z' : 'Z';
                        bracket += '-';
                        bracket += static_cast<char>(lo + random.bounded(top - lo + 1));
                    }
                }
                if (random.bounded(5) == 0) bracket += '-';
                return bracket + ']';
            }
        }
    };
    auto text = [&](const char* alphabet, int symbols, int maxLength) {
        std::string t;
        for (int i = random.bounded(maxLength + 1); i > 0; --i)
            t += alphabet[random.bounded(symbols)];
        return t;
    };
    const char nameAlphabet[] = "AbmQyZ-!.]\xe9";
    for (int round = 0; round < 100000; ++round) {
        std::string pattern;
        for (int i = random.bounded(4); i >= 0; --i) pattern += piece();
        // Last, or its bracket would take in what follows it.
        if (random.bounded(8) == 0) pattern += '[';
        const std::string name = text(nameAlphabet, sizeof nameAlphabet - 1, 4);
        const bool expected = ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
        if (NamePattern(pattern, true).matches(name) != expected) {
            std::setlocale(LC_ALL, before.c_str());
            QFAIL(("'" + pattern + "' ~ '" + name + "'").c_str());
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

void TestLimits::limits_data() {
    // Names as bytes: some are not UTF-8.
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("results");

    const QByteArray jpgs =
        "src/main.jpg\nsrc/node_modules/pkg/index.jpg\nsrc/node_modules2/n.jpg\n"_b;
    // Name case
    QTest::newRow("case kept") << "*.jpg"_b
                               << "" << Limits() << QStringList()
                               << ".hidden.jpg\nimg_2.jpg\n\xc3\x89t\xc3\xa9.jpg\n"
                                  ".git/objects/o.jpg\ndeep/a/b/kept.jpg\n"
                                  "deep/a/b/node_modules/d.jpg\n"_b +
                                      jpgs;
    QTest::newRow("case ignored")
        << "*.jpg"_b
        << "" << Limits([](SearchCriteria& c) { c.IgnoreNameCase = true; })
        << QStringList{"--iname"}
        << ".hidden.jpg\nIMG_0001.JPG\nPhoto.Jpg\ncaf\xe9.JPG\nimg_2.jpg\n\xc3\x89t\xc3\xa9.jpg\n"
           ".git/objects/o.jpg\ndeep/a/b/kept.jpg\ndeep/a/b/node_modules/d.jpg\n"_b +
               jpgs;
    QTest::newRow("case ignored, classes")
        << "[a-i]*[.][j]P?"_b
        << "" << Limits([](SearchCriteria& c) { c.IgnoreNameCase = true; })
        << QStringList{"--iname"}
        << "IMG_0001.JPG\ncaf\xe9.JPG\nimg_2.jpg\ndeep/a/b/node_modules/d.jpg\n"
           "src/node_modules/pkg/index.jpg\n"_b;
    QTest::newRow("case ignored, not UTF-8 exact")
        << "caf\xe9.jpg"_b
        << "" << Limits([](SearchCriteria& c) { c.IgnoreNameCase = true; })
        << QStringList{"--iname"} << "caf\xe9.JPG\n"_b;
    QTest::newRow("case ignored, only a-z")
        << "\xc3\xa9t\xc3\xa9.JPG"_b
        << "" << Limits([](SearchCriteria& c) { c.IgnoreNameCase = true; })
        << QStringList{"--iname"} << ""_b;
    // Hidden
    QTest::newRow("hidden skipped")
        << "*.jpg"_b
        << "" << Limits([](SearchCriteria& c) { c.SkipHidden = true; })
        << QStringList{"--skip-hidden"}
        << "img_2.jpg\n\xc3\x89t\xc3\xa9.jpg\ndeep/a/b/kept.jpg\ndeep/a/b/node_modules/d.jpg\n"_b +
               jpgs;
    // Skipped folders
    QTest::newRow("skip node_modules, root and deep")
        << "*.jpg"_b
        << "" << Limits([](SearchCriteria& c) {
               c.SkipDirs = {"node_modules", ".git"};
           })
        << QStringList{"--skip-dir", "node_modules", "--skip-dir=.git"}
        << ".hidden.jpg\nimg_2.jpg\n\xc3\x89t\xc3\xa9.jpg\ndeep/a/b/kept.jpg\n"
           "src/main.jpg\nsrc/node_modules2/n.jpg\n"_b;
    QTest::newRow("skip by pattern")
        << "*.jpg"_b
        << "" << Limits([](SearchCriteria& c) {
               c.SkipDirs = {"node_mod*", "[.]*"};
           })
        << QStringList{"--skip-dir", "node_mod*", "--skip-dir", "[.]*"}
        << ".hidden.jpg\nimg_2.jpg\n\xc3\x89t\xc3\xa9.jpg\ndeep/a/b/kept.jpg\nsrc/main.jpg\n"_b;
    QTest::newRow("skip . and .. names nothing")
        << "*.jpg"_b
        << "" << Limits([](SearchCriteria& c) {
               c.SkipDirs = {".", ".."};
           })
        << QStringList{"--skip-dir", ".", "--skip-dir", ".."}
        << ".hidden.jpg\nimg_2.jpg\n\xc3\x89t\xc3\xa9.jpg\n.git/objects/o.jpg\ndeep/a/b/kept.jpg\n"
           "deep/a/b/node_modules/d.jpg\n"_b +
               jpgs;
    QTest::newRow("skip a middle folder")
        << "*.jpg"_b
        << "" << Limits([](SearchCriteria& c) {
               c.SkipDirs = {"a", "src", ".git"};
           })
        << QStringList{"--skip-dir", "a", "--skip-dir", "src", "--skip-dir", ".git"}
        << ".hidden.jpg\nimg_2.jpg\n\xc3\x89t\xc3\xa9.jpg\n"_b;
    // Sizes: at, one under and one over each bound; only regular files,
    // through a link too; a sparse file by its size, not its blocks.
    const auto sized = [](std::int64_t min, std::int64_t max) {
        return Limits([min, max](SearchCriteria& c) {
            c.MinSize = min;
            c.MaxSize = max;
        });
    };
    QTest::newRow("min 1000") << "sizes/*"_b
                              << "" << sized(1000, -1) << QStringList{"--min-size", "1k"}
                              << "sizes/b1000.bin\nsizes/b1001.bin\nsizes/k1024.bin\n"
                                 "sizes/link.bin\nsizes/sparse.bin\n"_b;
    QTest::newRow("max 1000") << "sizes/*"_b
                              << "" << sized(-1, 1000) << QStringList{"--max-size=1000"}
                              << "sizes/b1000.bin\nsizes/b999.bin\nsizes/zero.bin\n"_b;
    QTest::newRow("between") << "sizes/*"_b
                             << "" << sized(1000, 1024)
                             << QStringList{"--min-size", "1000b", "--max-size", "1ki"}
                             << "sizes/b1000.bin\nsizes/b1001.bin\nsizes/k1024.bin\n"
                                "sizes/link.bin\n"_b;
    QTest::newRow("exactly 0") << "sizes/*"_b
                               << "" << sized(0, 0)
                               << QStringList{"--max-size", "0", "--min-size", "0"}
                               << "sizes/zero.bin\n"_b;
    QTest::newRow("5 GiB sparse") << "sizes/*"_b
                                  << "" << sized(5LL << 30, 5LL << 30)
                                  << QStringList{"--min-size", "5Gi", "--max-size", "5gi"}
                                  << "sizes/sparse.bin\n"_b;
    QTest::newRow("min 1000 with text")
        << "sizes/*"_b
        << "X" << sized(1000, 1023) << QStringList{"--min-size", "1000", "--max-size", "1023"}
        << "sizes/b1000.bin\nsizes/b1001.bin\nsizes/link.bin\n"_b;
    QTest::newRow("one size") << "sizes/b*"_b
                              << "" << sized(999, 999)
                              << QStringList{"--min-size", "999", "--max-size", "999"}
                              << "sizes/b999.bin\n"_b;
}

// Each limit, in the engine on one thread and on twelve, and in ferrit-find
// with its options: the same results.
void TestLimits::limits() {
    QFETCH(QByteArray, mask);
    QFETCH(QString, text);
    QFETCH(Limits, limits);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, results);
    TestTree tree;
    makeTree(tree);
    const std::string m = mask.toStdString();
    // The mask may name a folder of the tree; the walk starts there then.
    const std::size_t slash = m.rfind('/');
    const std::string root = tree.root();
    const std::string start = slash == std::string::npos ? root : root + m.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? m : m.substr(slash + 1);
    const Run one = walk(start, pattern, text.toStdString(), limits, 1);
    const Run many = walk(start, pattern, text.toStdString(), limits, 12);
    std::string expected = results.toStdString();
    std::string got = one.results;
    if (slash != std::string::npos) {
        // Relative to the tree's root, as the table has them.
        std::string shown;
        for (std::size_t at = 0; at < got.size();) {
            const std::size_t end = got.find('\n', at);
            shown += m.substr(0, slash + 1) + got.substr(at, end - at + 1);
            at = end + 1;
        }
        got = shown;
    }
    // Results in the walk's order; the table lists them as the walk does.
    QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(expected));
    QCOMPARE(many.results, one.results);
    QCOMPARE(countersText(many.counters), countersText(one.counters));

    // An argument goes to the program as UTF-8: a mask that is none is the
    // engine's alone.
    if (QString::fromUtf8(mask).toUtf8() != mask) return;
    QStringList arguments = {"-r", "-j", "12"};
    arguments += options;
    arguments += QString::fromUtf8(start + pattern);
    if (!text.isEmpty()) arguments += text.toLower();
    const FindOutcome found = ferritFind(start, arguments);
    QCOMPARE(QByteArray::fromStdString(found.out), QByteArray::fromStdString(one.results));
    QCOMPARE(found.exitCode, one.results.empty() ? 1 : 0);
}

void TestLimits::sizesReadEachWay_data() {
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("results");
    QTest::addColumn<bool>("onRing");  // whether the ring reads, where there is one
    // The ring (of a search on threads) reads files of up to 64 KiB whole:
    // their size is what it read.
    QTest::newRow("at most 1000") << qint64(-1) << qint64(1000)
                                  << "b1000.txt\nb6.txt\nb999.txt\nlink.txt\n"
                                  << true;
    QTest::newRow("1000 to 1001") << qint64(1000) << qint64(1001)
                                  << "b1000.txt\nb1001.txt\nlink.txt\n"
                                  << true;
    QTest::newRow("at least 1000, larger ones too")
        << qint64(1000) << qint64(-1) << "b1000.txt\nb1001.txt\nb2M.txt\nb70000.txt\nlink.txt\n"
        << true;
    QTest::newRow("at least 0 bytes") << qint64(0) << qint64(5) << "" << true;
    // What passes is larger than the ring reads: each file is measured first.
    QTest::newRow("at least 1M: nothing read below it")
        << qint64(1 << 20) << qint64(-1) << "b2M.txt\n"
        << false;
}

// A content search under a size limit: the same results through the ring,
// through system calls and on one thread, with the ring kept where a file
// it reads may pass.
void TestLimits::sizesReadEachWay() {
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(QString, results);
    QFETCH(bool, onRing);
    TestTree tree;
    for (const auto& [name, size] :
         std::initializer_list<std::pair<const char*, int>>{{"b0.txt", 0},
                                                            {"b6.txt", 6},
                                                            {"b999.txt", 999},
                                                            {"b1000.txt", 1000},
                                                            {"b1001.txt", 1001},
                                                            {"b70000.txt", 70000},
                                                            {"b2M.txt", 2 << 20}}) {
        std::string content(static_cast<std::size_t>(size), '.');
        if (size >= 6) content.replace(content.size() - 6, 6, "needle");
        tree.file(name, content);
    }
    QCOMPARE(::symlink("b1000.txt", tree.path("link.txt").c_str()), 0);
    for (const auto& [way, threads, reading] :
         {std::tuple{"ring", 8u, FileExaminer::Reading::Ring},
          std::tuple{"system calls", 8u, FileExaminer::Reading::SystemCalls},
          std::tuple{"one thread", 1u, FileExaminer::Reading::Ring}}) {
        SearchCriteria criteria;
        criteria.SearchRoot = tree.root();
        criteria.SearchMask = "*";
        criteria.SearchString = "needle";
        criteria.MinSize = min;
        criteria.MaxSize = max;
        RecordingListener sink;
        sink.fold = false;
        SearchEngine engine(criteria, sink);
        engine.setThreads(threads);
        engine.setReading(reading);
        engine.run();
        QCOMPARE(QString::fromStdString(sink.resultText(tree.root())), results);
        if (reading == FileExaminer::Reading::Ring && threads > 1 && ringAvailable())
            QVERIFY2((engine.readOnRing() > 0) == onRing, way);
    }
}

void TestLimits::hiddenRootIsSearched() {
    TestTree tree;
    tree.file(".root/a.txt");
    tree.file(".root/.b.txt");
    tree.file(".root/.sub/c.txt");
    tree.file(".root/sub/d.txt");
    for (const unsigned threads : {1u, 12u}) {
        const Run run = walk(
            tree.path(".root/"), "*", "", [](SearchCriteria& c) { c.SkipHidden = true; }, threads);
        QCOMPARE(QString::fromStdString(run.results), QString("a.txt\nsub/d.txt\n"));
        QCOMPARE(run.counters.DirCount, 2);
    }
}

// A mount below the searched folder is listed by its parent but, with one
// file system, not entered; a folder beside it still is.
void TestLimits::otherFileSystemIsNotEntered() {
    if (::geteuid() != 0) QSKIP("mounting a tmpfs takes root");
    TestTree tree;
    tree.file("here.txt");
    tree.file("plain/below.txt");
    tree.file("mnt/hidden-by-mount.txt");
    if (::mount("tmpfs", tree.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("no tmpfs could be mounted here (a container without the right)");
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{tree.path("mnt")};
    tree.file("mnt/on-tmpfs.txt");
    tree.file("mnt/deeper/on-tmpfs.txt");
    const Limits oneFileSystem = [](SearchCriteria& c) { c.OneFileSystem = true; };
    QCOMPARE(QString::fromStdString(walk(tree.root(), "*", "", {}, 12).results),
             QString("here.txt\nmnt/on-tmpfs.txt\nmnt/deeper/on-tmpfs.txt\nplain/below.txt\n"));
    for (const unsigned threads : {1u, 12u}) {
        const Run run = walk(tree.root(), "*", "", oneFileSystem, threads);
        QCOMPARE(QString::fromStdString(run.results), QString("here.txt\nplain/below.txt\n"));
        QCOMPARE(run.counters.DirCount, 2);
    }
    for (const char* option : {"-x", "--one-file-system"}) {
        const FindOutcome found =
            ferritFind(tree.root(), {"-r", option, QString::fromStdString(tree.root())});
        QCOMPARE(QString::fromStdString(found.out), QString("here.txt\nplain/below.txt\n"));
    }
    // The folder searched may itself be the mount: its own device is the walk's.
    const Run inside = walk(tree.path("mnt/"), "*", "", oneFileSystem, 12);
    QCOMPARE(QString::fromStdString(inside.results),
             QString("on-tmpfs.txt\ndeeper/on-tmpfs.txt\n"));
}

void TestLimits::badLimitOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no size") << QStringList{"--min-size"} << "--min-size takes a size";
    QTest::newRow("bad unit") << QStringList{"--max-size", "3q"} << "--max-size takes a size";
    QTest::newRow("min above max")
        << QStringList{"--min-size", "2k", "--max-size", "1k"} << "--min-size is above --max-size";
    QTest::newRow("no folder") << QStringList{"--skip-dir"} << "--skip-dir needs a folder";
    QTest::newRow("empty folder") << QStringList{"--skip-dir="} << "--skip-dir needs a folder";
}

void TestLimits::badLimitOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const FindOutcome found = ferritFind("", QStringList{"/tmp"} + arguments);
    QCOMPARE(found.exitCode, 2);
    QVERIFY2(found.err.contains(message.toUtf8()), found.err.constData());
}

QTEST_GUILESS_MAIN(TestLimits)
#include "tst_limits.moc"
