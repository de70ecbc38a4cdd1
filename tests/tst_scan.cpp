// The content scan on real files: what is found and what is not, block
// boundaries, files over 4 GiB, files that cannot or must not be opened,
// files that change while they are read, a failure while scanning; and the
// fast matcher against a plain loop.

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ContentMatcher.h"
#include "FileField.h"
#include "FileReader.h"
#include "RecordingSink.h"
#include "SearchEngine.h"
#include "TestTree.h"

namespace {

constexpr std::size_t MiB8 = 8 * 1024 * 1024;  // the largest block a scan may read

/// Counts the blocks read (the fold setting is asked once per block) and can
/// act between them.
class BlockSink : public RecordingSink {
public:
    int blocks = 0;
    std::function<void(int block)> onBlock;
    bool foldCase() override {
        ++blocks;
        if (onBlock) onBlock(blocks);
        return fold;
    }
};

struct Scan {
    std::string mask = "*";
    std::string text;
    bool ignoreCase = false;  // the text is folded at the start, as the window does
    bool recursion = false;
    std::size_t blockSize = SearchEngine::DefaultBlockSize;
    std::optional<bool> foldBlocks =
        std::nullopt;  // the check box while blocks are read; unset: as ignoreCase
};

struct Outcome {
    std::string results;
    SearchCounters counters;
    bool aborted = false;
};

Outcome scan(const TestTree& tree, const Scan& s, RecordingSink& sink) {
    SearchCriteria criteria;
    criteria.SearchRoot = tree.root();
    criteria.SearchMask = s.mask;
    criteria.SearchString = s.ignoreCase ? foldAsciiUpper(s.text) : s.text;
    criteria.Recursion = s.recursion;
    sink.fold = s.foldBlocks.value_or(s.ignoreCase);
    SearchEngine engine(criteria, sink);
    engine.setBlockSize(s.blockSize);
    engine.run();
    return {sink.resultText(tree.root()), engine.counters(), engine.aborted()};
}

std::string bytes(const QByteArray& a) {
    return std::string(a.constData(), static_cast<std::size_t>(a.size()));
}

void writeAt(const std::string& path, std::int64_t offset, const std::string& data) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

int openDescriptors() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++count;
        ::closedir(d);
    }
    return count;
}

/// Makes reads of the file called `name` fail while it is set.
class InjectedFault {
public:
    explicit InjectedFault(const std::string& name) {
        FileReader::setFaultHook([name](std::string_view n) {
            if (n == name) throw std::bad_alloc();
        });
    }
    ~InjectedFault() { FileReader::setFaultHook({}); }
};

// The scan as a plain loop, one candidate start after another.
std::size_t plainFind(const std::string& text, const unsigned char* data, std::size_t size,
                      bool fold) {
    const std::size_t L = text.size();
    auto f = [fold](unsigned char c) { return fold && c >= 'a' && c <= 'z' ? c - 0x20 : int(c); };
    for (std::size_t i = 0; L <= size && i <= size - L; ++i) {
        std::size_t k = 0;
        while (k < L && f(data[i + k]) == static_cast<unsigned char>(text[k])) ++k;
        if (k == L) return i;
    }
    return ContentMatcher::npos;
}

const char* kernelName(ContentMatcher::Kernel k) {
    switch (k) {
        case ContentMatcher::Kernel::Portable:
            return "portable";
        case ContentMatcher::Kernel::Sse2:
            return "SSE2";
        case ContentMatcher::Kernel::Avx2:
            return "AVX2";
    }
    return "?";
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void contents_data();
    void contents();
    void straddlesTheBlockBoundary_data();
    void straddlesTheBlockBoundary();
    void readingStopsAtTheFirstOccurrence();
    void fileOverFourGiB();
    void filesThatCannotBeOpenedArePassedOver();
    void specialFilesAreNeverOpened();
    void fileChangesWhileItIsRead_data();
    void fileChangesWhileItIsRead();
    void failureWhileScanning_data();
    void failureWhileScanning();
    void matcherAgreesWithAPlainLoop();
};

void TestScan::contents_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ignoreCase");  // at the start of the run: the text is folded
    QTest::addColumn<bool>("foldBlocks");  // the check box while blocks are read
    QTest::addColumn<bool>("listed");

    const QByteArray muede = "m\u00fcde";
    QByteArray longText;
    for (int i = 0; i < 255; ++i) longText += char('A' + (i * 7) % 26);
    QByteArray nearMiss = longText;
    nearMiss[254] = '!';

    QTest::newRow("whole content is the text")
        << QByteArray("needle") << QByteArray("needle") << false << false << true;
    QTest::newRow("occurrence ends at the last byte")
        << QByteArray("hay and a needle") << QByteArray("needle") << false << false << true;
    QTest::newRow("occurrence at the first byte")
        << QByteArray("needle and hay") << QByteArray("needle") << false << false << true;
    QTest::newRow("no occurrence")
        << QByteArray("hay and more hay") << QByteArray("needle") << false << false << false;
    QTest::newRow("file shorter than the text")
        << QByteArray("needl") << QByteArray("needle") << false << false << false;
    QTest::newRow("empty file, one-character text")
        << QByteArray() << QByteArray("a") << false << false << false;
    QTest::newRow("empty file, one-character text, ignore case")
        << QByteArray() << QByteArray("a") << true << true << false;
    QTest::newRow("one-character text")
        << QByteArray("xyz") << QByteArray("z") << false << false << true;
    QTest::newRow("one letter, ignore case")
        << QByteArray("xyz") << QByteArray("Z") << true << true << true;
    QTest::newRow("ignore case: Hello finds HELLO")
        << QByteArray("say HELLO") << QByteArray("Hello") << true << true << true;
    QTest::newRow("ignore case: Hello finds hello")
        << QByteArray("say hello") << QByteArray("Hello") << true << true << true;
    QTest::newRow("ignore case: Hello finds hElLo")
        << QByteArray("say hElLo") << QByteArray("Hello") << true << true << true;
    QTest::newRow("ignore case: m\u00fcde finds m\u00fcde")
        << QByteArray("sehr " + muede) << muede << true << true << true;
    QTest::newRow("ignore case: m\u00fcde finds M\u00fcDE")
        << QByteArray("sehr M\u00fcDE") << muede << true << true << true;
    QTest::newRow("ignore case: m\u00fcde does not find M\u00dcDE")
        << QByteArray("sehr M\u00dcDE") << muede << true << true << false;
    QTest::newRow("ignore case: @ is not `")
        << QByteArray("a`b") << QByteArray("a@b") << true << true << false;
    QTest::newRow("ignore case: [ is not {")
        << QByteArray("{x}") << QByteArray("[x]") << true << true << false;
    QTest::newRow("ignore case: _ is not DEL")
        << QByteArray("x\x7fy") << QByteArray("x_y") << true << true << false;
    QTest::newRow("exact: Hello does not find hello")
        << QByteArray("say hello") << QByteArray("Hello") << false << false << false;
    QTest::newRow("exact: Hello finds Hello")
        << QByteArray("say Hello") << QByteArray("Hello") << false << false << true;
    QTest::newRow("exact: m\u00fcde does not find M\u00fcDE")
        << QByteArray("M\u00fcDE") << muede << false << false << false;
    QTest::newRow("ignore case ticked during the run: the text keeps its a-z")
        << QByteArray("hello HELLO") << QByteArray("hello") << false << true << false;
    QTest::newRow("ignore case cleared during the run: exact bytes")
        << QByteArray("hello") << QByteArray("hello") << true << false << false;
    QTest::newRow("aab in aaab") << QByteArray("aaab") << QByteArray("aab") << false << false
                                 << true;
    QTest::newRow("ab in aab") << QByteArray("aab") << QByteArray("ab") << false << false << true;
    QTest::newRow("ababac after a partial match")
        << QByteArray("abababac") << QByteArray("ababac") << false << false << true;
    QTest::newRow("line ends are ordinary bytes")
        << QByteArray("one\r\ntwo") << QByteArray("e\r\nt") << false << false << true;
    QTest::newRow("a line end is not a blank")
        << QByteArray("one\ntwo") << QByteArray("one two") << false << false << false;
    QTest::newRow("NUL and high bytes")
        << QByteArray("\x01\0\xff\0x", 5) << QByteArray("\xff\0x", 3) << false << false << true;
    QTest::newRow("text of 255 bytes")
        << QByteArray("zz" + longText + "zz") << longText << false << false << true;
    QTest::newRow("text of 255 bytes, last byte differs")
        << QByteArray("zz" + nearMiss + "zz") << longText << false << false << false;
}

// Every case with the real block size and with blocks so small that the
// occurrences fall across their boundaries.
void TestScan::contents() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, foldBlocks);
    QFETCH(bool, listed);
    TestTree tree;
    tree.file("other.txt", "nothing here");
    tree.file("f.dat", bytes(content));
    for (const std::size_t blockSize :
         {SearchEngine::DefaultBlockSize, MiB8, std::size_t(1), std::size_t(2), std::size_t(7)}) {
        RecordingSink sink;
        const Outcome run = scan(tree,
                                 {.mask = "f.dat",
                                  .text = bytes(text),
                                  .ignoreCase = ignoreCase,
                                  .blockSize = blockSize,
                                  .foldBlocks = foldBlocks},
                                 sink);
        const QString where = QStringLiteral("block size %1").arg(blockSize);
        QVERIFY2(run.results == (listed ? "f.dat\n" : ""), qPrintable(where));
        QVERIFY2(run.counters.MatchCount == (listed ? 1 : 0), qPrintable(where));
        QVERIFY2(sink.failures.empty(), qPrintable(where));
    }
}

void TestScan::straddlesTheBlockBoundary_data() {
    QTest::addColumn<int>("offset");  // of the text's first byte, from byte 8,388,608
    QTest::addColumn<bool>("ignoreCase");
    QTest::newRow("ends at the last byte of the first block") << -6 << false;
    QTest::newRow("one byte in the second block") << -5 << false;
    QTest::newRow("across the middle") << -3 << false;
    QTest::newRow("across the middle, ignore case") << -3 << true;
    QTest::newRow("one byte in the first block") << -1 << false;
    QTest::newRow("starts the second block") << 0 << false;
}

void TestScan::straddlesTheBlockBoundary() {
    QFETCH(int, offset);
    QFETCH(bool, ignoreCase);
    TestTree tree;
    std::string content(MiB8 + 1000, '.');
    content.replace(MiB8 + offset, 6, ignoreCase ? "NeEdLe" : "needle");
    tree.file("big.dat", content);
    BlockSink sink;
    const Outcome run =
        scan(tree, {.text = "needle", .ignoreCase = ignoreCase, .blockSize = MiB8}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("big.dat\n"));
    QCOMPARE(sink.blocks, offset == -6 ? 1 : 2);
    // With the usual, smaller blocks the same byte is a block boundary too.
    BlockSink usual;
    QCOMPARE(QString::fromStdString(
                 scan(tree, {.text = "needle", .ignoreCase = ignoreCase}, usual).results),
             QString("big.dat\n"));
}

void TestScan::readingStopsAtTheFirstOccurrence() {
    TestTree tree;
    tree.file("a.txt", "....needle" + std::string(100, '.') + "needle");
    BlockSink sink;
    const Outcome run = scan(tree, {.text = "needle", .blockSize = 10}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("a.txt\n"));
    QCOMPARE(run.counters.MatchCount, std::int64_t(1));
    QCOMPARE(sink.blocks, 1);  // 11 blocks of 10 bytes would follow
}

// Sizes and offsets are 64-bit: a sparse file a little over 4 GiB is read
// whole, and a text across byte 2^32 at its very end is found. The first
// 4 GiB are zeros that cost no disk but are still read.
void TestScan::fileOverFourGiB() {
    TestTree tree;
    tree.file("huge.bin");
    tree.file("small.bin", "small");
    const std::int64_t fourGiB = std::int64_t(1) << 32;
    {
        const int fd = ::open(tree.path("huge.bin").c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, fourGiB + 4), 0);
        ::close(fd);
    }
    writeAt(tree.path("huge.bin"), fourGiB - 2, "NEEDLE");
    BlockSink sink;
    const Outcome run = scan(tree, {.mask = "*.bin", .text = "NEEDLE"}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("huge.bin\n"));
    // Read whole: the blocks of 4 GiB, and the 4 bytes past them.
    QCOMPARE(sink.blocks, int(fourGiB / SearchEngine::DefaultBlockSize) + 1);
}

void TestScan::filesThatCannotBeOpenedArePassedOver() {
    TestTree tree;
    tree.openToOthers();
    tree.file("a.txt", "needle");
    tree.file("locked.txt", "needle");
    tree.file("z.txt", "needle");
    tree.chmod("locked.txt", 0);
    const std::string outcome = runUnprivileged([&] {
        RecordingSink sink;
        const Outcome run = scan(tree, {.text = "needle"}, sink);
        return run.results + std::to_string(sink.failures.size()) + " failures";
    });
    QCOMPARE(QString::fromStdString(outcome), QString("a.txt\nz.txt\n0 failures"));

    // Gone between the listing and the scan.
    class DeletingSink : public RecordingSink {
    public:
        std::string victim;
        void lookingAt(const std::string& path) override {
            RecordingSink::lookingAt(path);
            if (path == victim) ::unlink(path.c_str());
        }
    } sink;
    sink.victim = tree.path("a.txt");
    tree.chmod("locked.txt", 0644);
    const Outcome run = scan(tree, {.text = "needle"}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("locked.txt\nz.txt\n"));
    QVERIFY(sink.failures.empty());
}

// A FIFO is never opened, so the search can neither block on it nor disturb
// its writer; a link to a device is not opened either.
void TestScan::specialFilesAreNeverOpened() {
    TestTree tree;
    tree.fifo("pipe.txt");
    tree.symlink("/dev/zero", "zero.txt");
    tree.file("plain.txt", std::string(1, '\0'));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, tree.path("pipe.txt").c_str(), IN_OPEN) >= 0);
    char events[4096];

    RecordingSink sink;
    const Outcome run = scan(tree, {.mask = "*.txt", .text = std::string(1, '\0')}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("plain.txt\n"));
    QCOMPARE(run.counters.FileCount, std::int64_t(3));
    QVERIFY2(::read(watch, events, sizeof events) < 0, "the FIFO was opened");

    // The watch does see an open.
    const int fd = ::open(tree.path("pipe.txt").c_str(), O_RDONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(::read(watch, events, sizeof events) > 0);
    ::close(watch);
}

void TestScan::fileChangesWhileItIsRead_data() {
    QTest::addColumn<int>("newSize");  // set after the second block; -1: grows instead
    QTest::addColumn<int>("blocks");   // read from log.txt
    QTest::newRow("shrinks to within the read part") << 4096 + 10 << 2;
    QTest::newRow("shrinks to within the next block") << 8192 + 100 << 3;
    QTest::newRow("grows: read as far as its size at opening") << -1 << 10;
}

void TestScan::fileChangesWhileItIsRead() {
    QFETCH(int, newSize);
    QFETCH(int, blocks);
    TestTree tree;
    // Ten blocks, the last one short, so that a read beyond the size at
    // opening would reach what grows behind it.
    const int logSize = 10 * 4096 - 100;
    tree.file("log.txt", std::string(logSize, '.'));
    tree.file("z.txt", "needle");
    const std::string log = tree.path("log.txt");
    BlockSink sink;
    int logBlocks = 0;
    sink.onBlock = [&](int block) {
        if (sink.lookedAt.back() != log) return;
        ++logBlocks;
        if (block != 2) return;
        if (newSize >= 0) {
            QCOMPARE(::truncate(log.c_str(), newSize), 0);
        } else {
            writeAt(log, logSize, "needle" + std::string(10 * 4096, '.') + "needle");
        }
    };
    const Outcome run = scan(tree, {.text = "needle", .blockSize = 4096}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("z.txt\n"));
    QCOMPARE(logBlocks, blocks);
    QVERIFY(sink.failures.empty());
}

void TestScan::failureWhileScanning_data() {
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QString>("results");
    QTest::addColumn<int>("directories");
    QTest::newRow("Ignore goes on with the next entry") << false << "a.txt\nsub/c.txt\nsub2/d.txt\n"
                                                        << 3;
    QTest::newRow("Abort ends the walk at once") << true << "a.txt\n" << 2;
}

// The failure comes from the reader (the stand-in for memory that cannot be
// had) in a subdirectory, in the middle of a recursive run.
void TestScan::failureWhileScanning() {
    QFETCH(bool, abort);
    QFETCH(QString, results);
    QFETCH(int, directories);
    TestTree tree;
    tree.file("a.txt", "needle");
    tree.file("sub/bad.txt", "needle");
    tree.file("sub/c.txt", "needle");
    tree.file("sub2/d.txt", "needle");
    const int descriptors = openDescriptors();
    RecordingSink sink;
    sink.answer = abort ? SearchSink::FailureAnswer::Abort : SearchSink::FailureAnswer::Ignore;
    Outcome run;
    {
        InjectedFault fault("bad.txt");
        run = scan(tree, {.text = "needle", .recursion = true}, sink);
    }
    QCOMPARE(QString::fromStdString(run.results), results);
    QCOMPARE(sink.failures, std::vector<std::string>{tree.path("sub/bad.txt")});
    QCOMPARE(run.aborted, abort);
    QCOMPARE(sink.directoriesEntered, directories);
    QCOMPARE(run.counters.MatchCount, std::int64_t(results.count('\n')));
    if (abort) QCOMPARE(sink.lookedAt.back(), tree.path("sub/bad.txt"));
    QCOMPARE(openDescriptors(), descriptors);  // the failing file was closed
}

// Random blocks over a small alphabet rich in letters and in the bytes that
// differ from a letter's other case only in bit 5 but are not letters (@ `,
// [ {, _ DEL), random texts, both fold settings, every kernel on its own.
void TestScan::matcherAgreesWithAPlainLoop() {
    static const char alphabet[] = "aAbBzZ@`[{_\x7f\xc1\xe1 \n";
    const std::size_t alphabetSize = sizeof alphabet;  // with the NUL
    std::mt19937 random(20240611);
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<ContentMatcher::Kernel> kernels;
    for (auto k : {ContentMatcher::Kernel::Portable, ContentMatcher::Kernel::Sse2,
                   ContentMatcher::Kernel::Avx2})
        if (ContentMatcher::available(k)) kernels.push_back(k);
    qInfo("kernels tested: %d, dispatched: %s", int(kernels.size()),
          kernelName(ContentMatcher::best()));

    for (int round = 0; round < 20000; ++round) {
        const std::size_t size = below(8) == 0 ? below(3000) : below(200);
        // Exactly as long as needed, so that reading past the end is caught.
        std::vector<unsigned char> data(size);
        const bool fewLetters = below(2) == 0;
        for (auto& b : data)
            b = below(16) == 0
                    ? static_cast<unsigned char>(below(256))
                    : static_cast<unsigned char>(alphabet[below(fewLetters ? 3 : alphabetSize)]);
        const std::size_t length = below(10) == 0 ? 1 + below(255) : 1 + below(6);
        std::string text;
        if (size >= length && below(2) == 0) {
            text.assign(reinterpret_cast<const char*>(data.data()) + below(size - length + 1),
                        length);
        } else {
            for (std::size_t k = 0; k < length; ++k) text += alphabet[below(alphabetSize)];
        }
        const bool fold = below(2) == 0;
        if (fold && below(4) != 0) text = foldAsciiUpper(text);
        const ContentMatcher matcher(text);
        const std::size_t expected = plainFind(text, data.data(), size, fold);
        const std::size_t found = matcher.find(data.data(), size, fold);
        if (found != expected)
            QFAIL(qPrintable(QStringLiteral("round %1: find() gave %2, expected %3")
                                 .arg(round)
                                 .arg(found)
                                 .arg(expected)));
        for (auto k : kernels) {
            const std::size_t got = matcher.findWith(k, data.data(), size, fold);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("round %1, %2: gave %3, expected %4")
                                     .arg(round)
                                     .arg(kernelName(k))
                                     .arg(got)
                                     .arg(expected)));
        }
    }
}

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
