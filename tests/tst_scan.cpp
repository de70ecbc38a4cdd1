// The content scan on real files: what is found and what is not, block
// boundaries, files over 4 GiB, files that cannot or must not be opened (also
// while they are being swapped), access times, files that change while they
// are read, a stop in the middle of an endless file, a failure while
// scanning; and the fast matcher against a plain loop.

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AfterListing.h"
#include "BlockReader.h"
#include "ContentMatcher.h"
#include "FileField.h"
#include "FileReader.h"
#include "FileRing.h"
#include "IoUringFilters.h"
#include "NoEntryTypes.h"
#include "ReadingWays.h"
#include "RecordingListener.h"
#include "RingAvailable.h"
#include "SearchEngine.h"
#include "TaskLimit.h"
#include "TestTree.h"

namespace {

constexpr std::size_t MiB8 = 8 * 1024 * 1024;  // the largest block a scan may read

/// Counts the reads of file blocks (through the reader's seam, which sees
/// every read before it is made) and can act before each.
class BlockCountingListener : public RecordingListener {
public:
    int blocks = 0;
    // Before the read of block `block`, of the file `name` (on the thread that reads).
    std::function<void(int block, std::string_view name)> onBlock;
    BlockCountingListener() {
        FileReader::setFaultHook([this](std::string_view name) {
            ++blocks;
            if (onBlock) onBlock(blocks, name);
        });
    }
    ~BlockCountingListener() override { FileReader::setFaultHook({}); }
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

Outcome scan(const TestTree& tree, const Scan& s, RecordingListener& sink) {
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

/// Sees every open and every read of the entries it watches, by whatever
/// name or link.
class OpenWatch {
public:
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    bool watch(const std::string& path) {
        return ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
    }
    struct Seen {
        bool opened = false;
        bool read = false;
    };
    /// What was done to a watched entry since the last call.
    Seen seen() {
        alignas(inotify_event) char events[4096];
        Seen seen;
        ssize_t n;
        while ((n = ::read(m_fd, events, sizeof events)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                seen.opened = seen.opened || (event->mask & IN_OPEN) != 0;
                seen.read = seen.read || (event->mask & IN_ACCESS) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return seen;
    }
    /// Whether a watched entry was opened since the last call.
    bool opened() { return seen().opened; }

private:
    int m_fd;
};

/// A loop device over the file `image`, read-only, while it lives: the kernel
/// lets go of it once the last of its users has closed it, also when the
/// test dies on the way.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        // Another process may take the free device first: ask again.
        for (int tries = 0; control >= 0 && backing >= 0 && m_fd < 0 && tries < 10; ++tries) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) break;
            const std::string path = "/dev/loop" + std::to_string(number);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            loop_config config{};
            config.fd = static_cast<unsigned>(backing);
            config.info.lo_flags = LO_FLAGS_READ_ONLY | LO_FLAGS_AUTOCLEAR;
            if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0)
                m_fd = fd;
            else
                ::close(fd);
        }
        if (backing >= 0) ::close(backing);
        if (control >= 0) ::close(control);
    }
    ~LoopDevice() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    bool valid() const { return m_fd >= 0; }
    dev_t device() const {
        struct stat st {};
        ::fstat(m_fd, &st);
        return st.st_rdev;
    }

private:
    int m_fd = -1;
};

/// While it lives, the rings made open as on a kernel that cannot refuse
/// all but a regular file at the open.
class OpenAsOlderKernels {
public:
    OpenAsOlderKernels() { FileRing::ignoreRegularOnlyOpen(true); }
    ~OpenAsOlderKernels() { FileRing::ignoreRegularOnlyOpen(false); }
    OpenAsOlderKernels(const OpenAsOlderKernels&) = delete;
    OpenAsOlderKernels& operator=(const OpenAsOlderKernels&) = delete;
};

/// This process's threads, but the kernel's own workers of its rings.
int threadsOfThisProcess() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm("/proc/self/task/" + std::string(e->d_name) + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("iou-", 0) != 0) ++count;
        }
        ::closedir(d);
    }
    return count;
}

/// Makes a character device node: the kernel's zero device (or another of
/// its memory devices, by minor number) under a name of the tree, so that its
/// opens can be watched apart from everyone else's. Only root may make one:
/// false for any other user.
bool makeDevice(const TestTree& tree, const std::string& relative, unsigned minor = 5) {
    const bool made = ::mknod(tree.path(relative).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
    if (!made && errno != EPERM) QTest::qFail("mknod failed", __FILE__, __LINE__);
    return made;
}

/// Forty small files in four directories d0 to d3, every third holding
/// "needle": enough for the ring to have files in flight in each.
void makeFortyFiles(const TestTree& tree) {
    for (int i = 0; i < 40; ++i) {
        // Built by appending: g++ 12's -Wrestrict misreads "d" + std::string.
        std::string name = "d";
        name += std::to_string(i % 4);
        name += "/f";
        name += std::to_string(i);
        name += ".txt";
        tree.file(name, i % 3 == 0 ? "a needle" : "nothing");
    }
}

void makeSocket(const TestTree& tree, const std::string& relative) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = tree.path(relative);
    QVERIFY(path.size() < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    ::close(fd);
}

// The results below `root` (relative to it, a line each) of a search on
// `threads` threads, letter case significant.
std::string searchOn(const std::string& root, const std::string& mask, const std::string& text,
                     unsigned threads, bool recursion, SearchCounters* counted = nullptr,
                     std::uint64_t* readOnRing = nullptr) {
    SearchCriteria criteria;
    criteria.SearchRoot = root;
    criteria.SearchMask = mask;
    criteria.SearchString = text;
    criteria.Recursion = recursion;
    RecordingListener sink;
    sink.fold = false;
    SearchEngine engine(criteria, sink);
    engine.setThreads(threads);
    engine.run();
    if (counted) *counted = engine.counters();
    if (readOnRing) *readOnRing += engine.readOnRing();
    return sink.resultText(root);
}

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
    void readerLooksOnPastEachOccurrence_data();
    void readerLooksOnPastEachOccurrence();
    void fileOverFourGiB();
    void filesThatCannotBeOpenedArePassedOver();
    void specialFilesAreNeverOpened_data();
    void specialFilesAreNeverOpened();
    void entrySwappedWhileItIsScanned_data();
    void entrySwappedWhileItIsScanned();
    void accessTimesAreKept_data();
    void accessTimesAreKept();
    void stopEndsTheScanOfAFileWithoutEnd();
    void fileChangesWhileItIsRead_data();
    void fileChangesWhileItIsRead();
    void failureWhileScanning_data();
    void failureWhileScanning();
    void kernelFileSystemsAreNeverRead();
    void fifoSwappedInIsNeverReadOnTheRing();
    void ringRefusedBySeccomp();
    void ringWaitsCutShort_data();
    void ringWaitsCutShort();
    void closeEndsRingWaitsCutShort();
    void devicesSwappedInAreNeverListed_data();
    void devicesSwappedInAreNeverListed();
    void deviceSwappedInAfterAListingOfAnOldDirectory();
    void ringReadsWhatTheSystemCallsRead_data();
    void ringReadsWhatTheSystemCallsRead();
    void linksAreFollowedWithoutProc();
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
        RecordingListener sink;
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
    BlockCountingListener sink;
    const Outcome run =
        scan(tree, {.text = "needle", .ignoreCase = ignoreCase, .blockSize = MiB8}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("big.dat\n"));
    QCOMPARE(sink.blocks, offset == -6 ? 1 : 2);
    // With the usual, smaller blocks the same byte is a block boundary too.
    BlockCountingListener usual;
    QCOMPARE(QString::fromStdString(
                 scan(tree, {.text = "needle", .ignoreCase = ignoreCase}, usual).results),
             QString("big.dat\n"));
}

void TestScan::readingStopsAtTheFirstOccurrence() {
    TestTree tree;
    tree.file("a.txt", "....needle" + std::string(100, '.') + "needle");
    BlockCountingListener sink;
    const Outcome run = scan(tree, {.text = "needle", .blockSize = 10}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("a.txt\n"));
    QCOMPARE(run.counters.MatchCount, std::int64_t(1));
    QCOMPARE(sink.blocks, 1);  // 11 blocks of 10 bytes would follow
}

// A block sink that always answers "look on" is told of each occurrence once,
// in the file's order, also where one straddles a block boundary or overlaps
// the one before, and the reading ends: the reader, not the sink, moves on.
void TestScan::readerLooksOnPastEachOccurrence_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::newRow("overlapping, small blocks")
        << QByteArray("aaaaaa") << QByteArray("aa") << 4 << QList<qint64>{0, 1, 2, 3, 4};
    QTest::newRow("straddles the boundary")
        << QByteArray("xneedlexneedle") << QByteArray("needle") << 4 << QList<qint64>{1, 8};
    QTest::newRow("one byte text, one byte blocks")
        << QByteArray("abab") << QByteArray("b") << 1 << QList<qint64>{1, 3};
    QTest::newRow("at the very end")
        << QByteArray("......ab") << QByteArray("ab") << 3 << QList<qint64>{6};
}

void TestScan::readerLooksOnPastEachOccurrence() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    QFETCH(int, blockSize);
    QFETCH(QList<qint64>, offsets);
    struct Every {
        QList<qint64> told;
        bool matched(const ReadBlock& block, std::size_t at) {
            told.append(block.start + static_cast<qint64>(at));
            return told.size() <= 100;  // a reader that does not move on ends here
        }
        bool abandoned() { return false; }
    } every;
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    FileReader file;
    QVERIFY(file.openPath(tree.path("f.txt")));
    const ContentMatcher matcher(std::string_view(text.constData(), text.size()));
    BlockBuffer buffer;
    const BlockReader::End end = BlockReader(matcher, false, static_cast<std::size_t>(blockSize))
                                     .read(file, 0, file.size(), buffer, every);
    QCOMPARE(every.told, offsets);
    QCOMPARE(end, BlockReader::End::Through);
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
    BlockCountingListener sink;
    const Outcome run = scan(tree, {.mask = "*.bin", .text = "NEEDLE"}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("huge.bin\n"));
    // Read whole: the blocks of 4 GiB, and the 4 bytes past them.
    QCOMPARE(sink.blocks, int(fourGiB / SearchEngine::DefaultBlockSize) + 1);
}

void TestScan::filesThatCannotBeOpenedArePassedOver() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    TestTree tree;
    tree.openToOthers();
    tree.file("a.txt", "needle");
    tree.file("locked.txt", "needle");
    tree.file("z.txt", "needle");
    tree.chmod("locked.txt", 0);
    const std::string outcome = runUnprivileged([&] {
        RecordingListener sink;
        const Outcome run = scan(tree, {.text = "needle"}, sink);
        return run.results + std::to_string(sink.failures.size()) + " failures";
    });
    QCOMPARE(QString::fromStdString(outcome), QString("a.txt\nz.txt\n0 failures"));

    // Gone between the listing and the scan.
    RecordingListener sink;
    tree.chmod("locked.txt", 0644);
    const AfterListing deleting([&tree](int) { ::unlink(tree.path("a.txt").c_str()); });
    const Outcome run = scan(tree, {.text = "needle"}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("locked.txt\nz.txt\n"));
    QVERIFY(sink.failures.empty());
}

void TestScan::specialFilesAreNeverOpened_data() {
    QTest::addColumn<bool>("typesReported");
    QTest::addColumn<bool>("othersMayWrite");  // the directory: entries are examined before opening
    QTest::newRow("entry types reported") << true << false;
    QTest::newRow("no entry types") << false << false;
    QTest::newRow("entry types reported, others may write") << true << true;
    QTest::newRow("no entry types, others may write") << false << true;
}

// FIFOs and devices are never opened, nor links to them, so the search can
// neither block on a FIFO nor disturb its writer, nor set off what opening a
// device does; also where the file system reports no entry types.
void TestScan::specialFilesAreNeverOpened() {
    QFETCH(bool, typesReported);
    QFETCH(bool, othersMayWrite);
    TestTree tree;
    tree.fifo("pipe.txt");
    const bool devices = makeDevice(tree, "devzero.txt") && makeDevice(tree, "devnull.txt", 3);
    makeSocket(tree, "socket.txt");
    if (devices) tree.symlink("devzero.txt", "link-to-device.txt");
    tree.symlink("pipe.txt", "link-to-pipe.txt");
    tree.file("plain.txt", std::string(1, '\0'));
    if (othersMayWrite) tree.chmod("", 0777);
    OpenWatch watch;
    QVERIFY(watch.watch(tree.path("pipe.txt")));
    if (devices)
        QVERIFY(watch.watch(tree.path("devzero.txt")) && watch.watch(tree.path("devnull.txt")));

    const NoEntryTypes seam(!typesReported);
    RecordingListener sink;
    const Outcome run = scan(tree, {.mask = "*.txt", .text = std::string(1, '\0')}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("plain.txt\n"));
    QCOMPARE(run.counters.FileCount, std::int64_t(devices ? 7 : 4));
    QVERIFY2(!watch.opened(), "a FIFO or device was opened");

    // The watch does see an open.
    const int fd = ::open(tree.path("pipe.txt").c_str(), O_RDONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(watch.opened());
    if (!devices)
        QSKIP("making a device node takes root: the FIFO and the socket alone were tried");
}

void TestScan::entrySwappedWhileItIsScanned_data() {
    QTest::addColumn<QString>("swappedWith");
    QTest::addColumn<bool>("typesReported");
    for (const bool types : {true, false}) {
        const char* suffix = types ? "" : ", no entry types";
        QTest::addRow("a link to a FIFO%s", suffix) << "link to FIFO" << types;
        QTest::addRow("a link to a device%s", suffix) << "link to device" << types;
        QTest::addRow("a FIFO, in a directory others may write%s", suffix) << "FIFO" << types;
        QTest::addRow("a device, in a directory others may write%s", suffix) << "device" << types;
        QTest::addRow("a link to a file for a link to a FIFO%s", suffix)
            << "link for link" << types;
    }
}

// An entry listed as a regular file (or as a link to one) turns into a FIFO,
// a device or a link to one before it is opened, once on purpose between the
// listing and the scan, then again and again by another process while the
// search runs: the FIFO and the device are never opened.
void TestScan::entrySwappedWhileItIsScanned() {
    QFETCH(QString, swappedWith);
    QFETCH(bool, typesReported);
    TestTree tree;
    tree.dir("targets");
    tree.fifo("targets/pipe");
    const bool device = swappedWith == "link to device" || swappedWith == "device";
    if (device && !makeDevice(tree, "targets/zero")) QSKIP("making a device node takes root");
    tree.file("targets/regular", "needle");
    tree.dir("race");
    if (swappedWith == "link for link") {
        tree.symlink(tree.path("targets/regular"), "race/f.txt");
    } else {
        tree.file("race/f.txt", "needle");
    }
    if (swappedWith == "link to FIFO" || swappedWith == "link for link")
        tree.symlink(tree.path("targets/pipe"), "race/other");
    else if (swappedWith == "link to device")
        tree.symlink(tree.path("targets/zero"), "race/other");
    else if (swappedWith == "FIFO")
        tree.fifo("race/other");
    else
        QVERIFY(makeDevice(tree, "race/other"));
    // Where others may swap a FIFO or device itself in, every entry is
    // examined before it is opened; elsewhere only the user and root can.
    if (swappedWith == "FIFO" || swappedWith == "device") tree.chmod("race", 0777);
    OpenWatch watch;
    QVERIFY(watch.watch(tree.path("targets/pipe")) && watch.watch(tree.path("race/other")));
    if (device) QVERIFY(watch.watch(tree.path("targets/zero")));
    const std::string f = tree.path("race/f.txt"), other = tree.path("race/other");
    auto swap = [&] {
        return ::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
    };
    const NoEntryTypes seam(!typesReported);
    SearchCriteria criteria;
    criteria.SearchRoot = tree.path("race/");
    criteria.SearchMask = "f.txt";
    criteria.SearchString = "NEEDLE";  // as Ignore case leaves it

    RecordingListener once;
    bool swapped = false;
    {
        const AfterListing swapping([&](int) { swapped = swap(); });
        SearchEngine(criteria, once).run();
    }
    QVERIFY(swapped);
    QVERIFY(once.results.empty());
    QVERIFY2(!watch.opened(), "opened after the swap");
    QVERIFY(swap());  // back as it was
    {
        RecordingListener sink;
        SearchEngine(criteria, sink).run();
        QCOMPARE(int(sink.results.size()), 1);
    }

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) swap();
    });
    int listed = 0;
    bool opened = false;
    for (int run = 0; run < 300 && !opened; ++run) {
        RecordingListener sink;
        SearchEngine(criteria, sink).run();
        listed += int(sink.results.size());
        opened = watch.opened();
    }
    done = true;
    swapper.join();
    QVERIFY2(!opened, "opened while being swapped");
    qInfo("the file was found in %d of 300 runs", listed);
}

void TestScan::accessTimesAreKept_data() {
    QTest::addColumn<bool>("twoOwners");     // some entries are the searching user's, others root's
    QTest::addColumn<bool>("unprivileged");  // searched as nobody where root runs the test
    QTest::addColumn<QString>("kept");       // the entries whose access time stays
    const QString every =
        "mine mine/own.txt mine/root.txt mixed mixed/own.txt mixed/root.txt target/own.dat";
    QTest::newRow("as an unprivileged user: its own files and directories")
        << true << true << "mine mine/own.txt mixed/own.txt target/own.dat";
    QTest::newRow("as root: every file and directory") << true << false << every;
    QTest::newRow("as an unprivileged user who owns every entry") << false << true << every;
}

// A search leaves no trace wherever the system lets it: the user's own files
// keep their access times, also beside the files of others, also through a
// link, and so do the user's own directories, whose listing is read too.
void TestScan::accessTimesAreKept() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    QFETCH(bool, twoOwners);
    QFETCH(bool, unprivileged);
    QFETCH(QString, kept);
    if (twoOwners && ::geteuid() != 0) QSKIP("handing entries to another user takes root");
    TestTree tree;
    tree.openToOthers();
    // Longer than the text, so that they are read.
    tree.file("mixed/own.txt", "hay and more hay");
    tree.file("mixed/root.txt", "hay and more hay");
    tree.file("target/own.dat", "hay and more hay");
    tree.symlink(tree.path("target/own.dat"), "mixed/link.txt");
    tree.file("mine/own.txt", "hay and more hay");
    tree.file("mine/root.txt", "hay and more hay");  // someone else's file in the user's directory
    const std::time_t then = localSeconds(2020, 6, 15, 12, 0);
    const std::vector<std::string> entries = {"mine",          "mine/own.txt",  "mine/root.txt",
                                              "mixed",         "mixed/own.txt", "mixed/root.txt",
                                              "target/own.dat"};
    // The searching user's own entries are nobody's where root runs the test.
    const std::vector<std::string> own =
        twoOwners
            ? std::vector<std::string>{"mixed/own.txt", "target/own.dat", "mine", "mine/own.txt"}
            : entries;
    if (::geteuid() == 0)
        for (const std::string& entry : own) tree.giveToNobody(entry);
    for (const std::string& entry : entries) tree.stampSeconds(entry, then);

    auto search = [&] {
        RecordingListener sink;
        const Outcome run =
            scan(tree, {.mask = "*.txt", .text = "needle", .recursion = true}, sink);
        return std::to_string(run.counters.FileCount) + " files";
    };
    const std::string outcome = unprivileged ? runUnprivileged(search) : search();
    QCOMPARE(QString::fromStdString(outcome), QString("5 files"));
    QStringList stayed;
    const auto accessed = [&tree](const std::string& entry) {
        struct stat st {};
        ::lstat(tree.path(entry).c_str(), &st);
        return st.st_atim.tv_sec;
    };
    for (const std::string& entry : entries)
        if (accessed(entry) == then) stayed << QString::fromStdString(entry);
    // Read as anyone reads it, a file shows whether this file system notes
    // access times at all.
    std::ifstream(tree.path("mixed/root.txt")).get();
    if (accessed("mixed/root.txt") == then)
        QSKIP("this file system does not update access times on reading");
    QCOMPARE(stayed.join(' '), kept);
}

// A file without end (the kernel's memory image, a device behind a name)
// must not hold the search: when the sink says, while the walk waits for
// the file, that the program is ending, the run returns at once without it
// and listing nothing more, and the file's scan ends between two blocks.
void TestScan::stopEndsTheScanOfAFileWithoutEnd() {
    TestTree tree;
    tree.sparse("a/huge.bin", off_t(4) << 40);  // 4 TiB of nothing
    tree.file("a/later.txt", "needle");
    tree.file("b/hit.txt", "needle");
    class StoppingSink : public BlockCountingListener {
    public:
        int asked = 0;
        bool closeRequested() override { return ++asked >= 3; }
    } sink;
    const Outcome run = scan(tree, {.text = "needle", .recursion = true}, sink);
    QCOMPARE(QString::fromStdString(run.results), QString());
    QCOMPARE(QString::fromStdString(std::to_string(run.counters.MatchCount) + " " +
                                    std::to_string(run.counters.FileCount) + " " +
                                    std::to_string(run.counters.DirCount)),
             QString("0 1 2"));
    QVERIFY(sink.blocks > 0);
    const int read = sink.blocks;
    QTest::qWait(100);
    QCOMPARE(sink.blocks, read);  // the scan ended, and nothing more is read
}

void TestScan::fileChangesWhileItIsRead_data() {
    QTest::addColumn<int>("newSize");  // set after the second block; -1: grows instead
    QTest::addColumn<int>("blocks");   // reads of log.txt, the one that finds its end included
    QTest::newRow("shrinks to within the read part") << 4096 + 10 << 3;
    QTest::newRow("shrinks to within the next block") << 8192 + 100 << 4;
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
    BlockCountingListener sink;
    int logBlocks = 0;
    sink.onBlock = [&](int block, std::string_view name) {
        if (name != "log.txt") return;
        ++logBlocks;
        if (block != 3) return;  // the second block is read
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
    RecordingListener sink;
    sink.answer =
        abort ? SearchListener::FailureAnswer::Abort : SearchListener::FailureAnswer::Ignore;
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

// Files of the kernel's own file systems (here sysfs) make their contents up
// when read: they match by name, but are never read, on one thread or many,
// also when a link elsewhere leads to one.
void TestScan::kernelFileSystemsAreNeverRead() {
    const std::string online = "/sys/devices/system/cpu/online";
    std::string text;
    std::getline(std::ifstream(online), text);
    if (text.empty()) QSKIP("no sysfs to look at");
    TestTree tree;
    tree.symlink(online, "link-to-sysfs");
    tree.file("copy", text);
    const auto search = [](const std::string& root, const std::string& mask,
                           const std::string& needle, unsigned threads) {
        SearchCounters counted;
        const std::string found = searchOn(root, mask, needle, threads, false, &counted);
        return found + "counted " + std::to_string(counted.FileCount);
    };
    for (const unsigned threads : {1u, 8u}) {
        QCOMPARE(search("/sys/devices/system/cpu/", "online", text, threads),
                 std::string("counted 1"));
        QCOMPARE(search("/sys/devices/system/cpu/", "online", "", threads),
                 std::string("online\ncounted 1"));
        QCOMPARE(search(tree.root(), "*", text, threads), std::string("copy\ncounted 2"));
    }
}

// An entry swapped for a FIFO, and back, again and again while searches run
// through the ring: the FIFO, which holds the text, is never read (what it
// holds is still there at the end), never blocks, and is never listed.
void TestScan::fifoSwappedInIsNeverReadOnTheRing() {
    TestTree tree;
    tree.file("race/f.txt", "plain words");
    tree.fifo("race/other");
    const int fifo = ::open(tree.path("race/other").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fifo >= 0);
    QCOMPARE(::write(fifo, "needle\n", 7), ssize_t(7));
    const std::string f = tree.path("race/f.txt"), other = tree.path("race/other");
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) ::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    std::string listed;
    std::uint64_t onRing = 0;
    for (int i = 0; i < 300; ++i)
        for (const unsigned threads : {1u, 8u})
            listed += searchOn(tree.path("race/"), "*", "needle", threads, false, nullptr, &onRing);
    done = true;
    swapper.join();
    char held[16] = {};
    const ssize_t n = ::read(fifo, held, sizeof held);
    ::close(fifo);
    QCOMPARE(QString::fromStdString(listed), QString());
    QCOMPARE(n, ssize_t(7));
    QCOMPARE(QByteArray(held, 7), QByteArray("needle\n"));
    if (ringAvailable()) QVERIFY(onRing > 0);
}

// Where io_uring cannot be had (here a seccomp filter refuses it), the
// search reads with system calls, finding the same, on one thread or many.
void TestScan::ringRefusedBySeccomp() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    TestTree tree;
    makeFortyFiles(tree);
    const auto search = [&tree](std::uint64_t& onRing) {
        std::string all;
        for (const unsigned threads : {1u, 8u})
            all += searchOn(tree.root(), "*", "needle", threads, true, nullptr, &onRing) + "--\n";
        return all;
    };
    std::uint64_t onRing = 0;
    const std::string allowed = search(onRing);
    if (ringAvailable()) QVERIFY(onRing > 0);
    const std::string refused = runInChild(
        [&search] {
            if (!refuseIoUring()) return std::string("<no filter>");
            std::uint64_t read = 0;
            const std::string found = search(read);
            return read == 0 ? found : std::string("<read on a ring>");
        },
        false);
    QCOMPARE(refused, allowed);
    QVERIFY(allowed.find("d0/f0.txt") != std::string::npos);
}

void TestScan::ringWaitsCutShort_data() {
    QTest::addColumn<QString>("cut");  // which waits of each thread are cut short
    QTest::addColumn<bool>("readOnRing");
    QTest::newRow("every wait: the ring is given up") << "every" << false;
    QTest::newRow("the first wait") << "first" << true;
    QTest::newRow("the first three waits") << "first three" << true;
    QTest::newRow("every other wait") << "every other" << true;
}

// A wait of the ring cut short (EINTR: a signal, or a sandbox's policy that
// fails io_uring_enter every time) is tried again; a ring whose waits are
// cut short again and again, with nothing done, is given up and its files
// are read with system calls: the search ends and finds what it finds
// without the filter, and Stop finishes the directory shown.
void TestScan::ringWaitsCutShort() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    QFETCH(QString, cut);
    QFETCH(bool, readOnRing);
    if (!ringAvailable()) QSKIP("io_uring cannot be had here");
    TestTree tree;
    makeFortyFiles(tree);
    const auto search = [&tree](std::uint64_t& onRing) {
        std::string all;
        for (const unsigned threads : {2u, 8u}) {
            all += searchOn(tree.root(), "*", "needle", threads, true, nullptr, &onRing) + "--\n";
            // Stop on entering the third directory: the second (d0) is shown whole.
            SearchCriteria criteria;
            criteria.SearchRoot = tree.root();
            criteria.SearchMask = "*";
            criteria.SearchString = "needle";
            criteria.Recursion = true;
            RecordingListener sink;
            sink.fold = false;
            sink.stopWhen = [](int entered) { return entered == 3; };
            SearchEngine engine(criteria, sink);
            engine.setThreads(threads);
            engine.run();
            onRing += engine.readOnRing();
            all += "stopped:\n" + sink.resultText(tree.root()) + "--\n";
        }
        return all;
    };
    std::uint64_t onRing = 0;
    const std::string allowed = search(onRing);
    QVERIFY(allowed.find("stopped:\nd0/f0.txt\nd0/f12.txt\nd0/f24.txt\nd0/f36.txt\n--") !=
            std::string::npos);
    const std::string outcome = runInChild(
        [&] {
            ::alarm(60);  // a search that never ends fails the test, not holds it
            const bool filtered =
                cut == "every" ? refuseIoUringEnter(EINTR) : interruptIoUringEnter([&](unsigned n) {
                    return cut == "first" ? n == 0 : cut == "first three" ? n < 3 : n % 2 == 0;
                });
            if (!filtered) return std::string("<no filter>");
            std::uint64_t read = 0;
            const std::string found = search(read);
            return found + "read on a ring: " + (read > 0 ? "some" : "none") + "\n";
        },
        false);
    QCOMPARE(QString::fromStdString(outcome),
             QString::fromStdString(allowed + "read on a ring: " + (readOnRing ? "some" : "none") +
                                    "\n"));
}

// The program ends (Close, Abort) while the rings' waits are cut short again
// and again, each after a while: a worker asks before every wait whether to
// go on, so that the run returns at once, every worker leaves, and no file
// is read another way after the end.
void TestScan::closeEndsRingWaitsCutShort() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    if (!ringAvailable()) QSKIP("io_uring cannot be had here");
    TestTree tree;
    for (int i = 100; i < 164; ++i) {
        std::string name = "f";  // appended: g++ 12's -Wrestrict misreads "f" + std::string
        name += std::to_string(i) + ".txt";
        tree.file(name, "a needle");
    }
    const std::string outcome = runInChild(
        [&tree] {
            ::alarm(60);
            if (!interruptIoUringEnter([](unsigned) { return true; },
                                       std::chrono::milliseconds(20)))
                return std::string("<no filter>");
            const int before = threadsOfThisProcess();  // this one and the filter's
            class ClosingSink : public BlockCountingListener {
            public:
                bool closeRequested() override { return true; }
            } sink;
            SearchCriteria criteria;
            criteria.SearchRoot = tree.root();
            criteria.SearchMask = "*";
            criteria.SearchString = "needle";
            SearchEngine engine(criteria, sink);
            engine.setThreads(2);
            engine.run();
            return sink.resultText(tree.root()) + std::to_string(threadsOfThisProcess() - before) +
                   " workers left, " + std::to_string(sink.blocks) + " blocks read";
        },
        false);
    QCOMPARE(QString::fromStdString(outcome), QString("0 workers left, 0 blocks read"));
}

void TestScan::devicesSwappedInAreNeverListed_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("refusedAtOpen");  // the ring's open refuses all but a regular file
    for (const bool refused : {true, false}) {
        const char* kernel = refused ? "" : ", on a kernel whose open cannot refuse it";
        QTest::addRow("a block device holding the text%s", kernel) << "block" << refused;
        QTest::addRow("a console's screen holding the text%s", kernel) << "screen" << refused;
        QTest::addRow("the zero device%s", kernel) << "zero" << refused;
    }
}

// Devices swapped in for regular files, again and again while searches run,
// in a directory only root can change: no way of reading lists one, the
// system calls never read one, and where the kernel lets the ring's open
// refuse all but a regular file, the ring never opens one. Where it cannot,
// the ring may read one, and what it finds there is listed only if the
// system calls find it in the regular file they open.
void TestScan::devicesSwappedInAreNeverListed() {
    QFETCH(QString, device);
    QFETCH(bool, refusedAtOpen);
    if (::geteuid() != 0) QSKIP("making devices takes root");
    if (refusedAtOpen && !FileRing::opensRegularFilesOnly())
        QSKIP("this kernel's open cannot refuse all but a regular file");
    TestTree tree;
    tree.openToOthers();  // root's, mode 755
    std::string text = "NEEDLE";
    dev_t number = makedev(1, 5);
    std::optional<LoopDevice> loop;
    if (device == "block") {
        std::string image(8192, '\0');
        image.replace(100, text.size(), text);
        tree.file("image", image);
        loop.emplace(tree.path("image"));
        if (!loop->valid()) QSKIP("no loop device can be had here");
        number = loop->device();
    } else if (device == "screen") {
        // The first console's screen: its blank lines are runs of spaces.
        text = "    ";
        number = makedev(7, 1);
        tree.dir("check");
        QVERIFY(::mknod(tree.path("check/vcs").c_str(), S_IFCHR | 0600, number) == 0);
        std::string screen;
        std::getline(std::ifstream(tree.path("check/vcs")), screen, '\0');
        if (screen.find(text) == std::string::npos) QSKIP("no console whose screen can be read");
    }
    tree.file("race/hit.txt", "a " + text + " b");
    std::vector<std::pair<std::string, std::string>> pairs;
    OpenWatch watch;
    for (int i = 100; i < 120; ++i) {
        const std::string file = tree.path("race/r" + std::to_string(i) + ".txt");
        const std::string node = tree.path("race/f" + std::to_string(i) + ".txt");
        tree.file("race/r" + std::to_string(i) + ".txt", "plain words");
        QVERIFY(::mknod(node.c_str(), (device == "block" ? S_IFBLK : S_IFCHR) | 0600, number) == 0);
        QVERIFY(watch.watch(node));
        pairs.emplace_back(file, node);
    }
    std::optional<OpenAsOlderKernels> older;
    if (!refusedAtOpen) older.emplace();
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done)
            for (const auto& [file, node] : pairs)
                ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, node.c_str(), RENAME_EXCHANGE);
    });
    std::string found, use;
    std::uint64_t onRing = 0;
    for (const ReadingWay& way : readingWays()) {
        std::set<std::string> outcomes;
        for (int run = 0; run < 20; ++run)
            outcomes.insert(
                searchReading(tree.path("race/"), text, way.threads, way.reading, onRing));
        found += std::string(way.name) + ":\n";
        for (const std::string& outcome : outcomes) found += outcome + "--\n";
        const OpenWatch::Seen seen = watch.seen();
        const bool ring = way.reading == FileExaminer::Reading::Ring && way.threads > 1;
        if (ring && !refusedAtOpen)
            qInfo("ring, as on older kernels: a device %s", seen.read ? "read" : "not read");
        else if (seen.opened && ring)
            use += std::string(way.name) + ": a device opened\n";
        else if (seen.read)
            use += std::string(way.name) + ": a device read\n";
    }
    done = true;
    swapper.join();
    QCOMPARE(QString::fromStdString(found), QString::fromStdString(eachWay("hit.txt\n")));
    QCOMPARE(QString::fromStdString(use), QString());
    QVERIFY(onRing > 0);
}

// As on a kernel whose open cannot refuse a device: a file the ring found
// the text in is listed at once where its directory had not changed for a
// while before the listing and has not changed since, and is otherwise
// examined again by the system calls: a device swapped in after the listing
// of such a directory is never listed.
void TestScan::deviceSwappedInAfterAListingOfAnOldDirectory() {
    if (::geteuid() != 0) QSKIP("making devices takes root");
    if (!ringAvailable()) QSKIP("io_uring cannot be had here");
    TestTree tree;
    tree.openToOthers();
    std::string image(8192, '\0');
    image.replace(100, 6, "NEEDLE");
    tree.file("image", image);
    const LoopDevice loop(tree.path("image"));
    if (!loop.valid()) QSKIP("no loop device can be had here");
    tree.file("race/hit.txt", "a NEEDLE");
    tree.file("race/r.txt", "plain words");
    QVERIFY(::mknod(tree.path("race/f.txt").c_str(), S_IFBLK | 0600, loop.device()) == 0);
    // Longer than the change time must be old by the listing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    const OpenAsOlderKernels older;
    const auto search = [&tree] {
        BlockCountingListener sink;
        SearchCriteria criteria;
        criteria.SearchRoot = tree.path("race/");
        criteria.SearchMask = "*";
        criteria.SearchString = "NEEDLE";
        sink.fold = false;
        SearchEngine engine(criteria, sink);
        engine.setThreads(2);
        engine.run();
        return sink.resultText(criteria.SearchRoot) + std::to_string(engine.readOnRing()) +
               " read on the ring, " + std::to_string(sink.blocks) + " reads in all";
    };
    // hit.txt and r.txt are read on the ring, and nothing again.
    QCOMPARE(QString::fromStdString(search()),
             QString("hit.txt\n2 read on the ring, 2 reads in all"));
    const std::string r = tree.path("race/r.txt"), f = tree.path("race/f.txt");
    const auto swap = [&] {
        ::renameat2(AT_FDCWD, r.c_str(), AT_FDCWD, f.c_str(), RENAME_EXCHANGE);
    };
    {
        const AfterListing swapping([&](int) { swap(); });
        QCOMPARE(QString::fromStdString(search()),
                 QString("hit.txt\n2 read on the ring, 3 reads in all"));
    }
    swap();
}

void TestScan::ringReadsWhatTheSystemCallsRead_data() {
    QTest::addColumn<QString>("setting");
    QTest::newRow("files swapped for others of another size while searched") << "swapped";
    QTest::newRow("a kernel file bound over an entry") << "bound";
    QTest::newRow("a file turned into a link to a file after the listing") << "link";
    QTest::newRow("io_uring_enter refused: no memory") << "ENOMEM";
    QTest::newRow("io_uring_enter refused: try again") << "EAGAIN";
    QTest::newRow("a low process limit, unprivileged") << "process limit";
    QTest::newRow("no memory may be locked, unprivileged") << "locked memory";
    QTest::newRow("files whose pages are not cached") << "not cached";
}

// Whatever happens to a file or to the ring, the ring gives what the system
// calls give, and one thread: the size, type and device of the file opened
// decide, not what its name held before; a ring the kernel refuses leaves
// nothing behind; and under a low process limit nothing waits on the
// kernel's workers.
void TestScan::ringReadsWhatTheSystemCallsRead() {
    QFETCH(QString, setting);
    TestTree tree;
    std::uint64_t onRing = 0;
    if (setting == "swapped") {
        // Every name always holds a file with the text: near the start of a
        // small one, far into a large one.
        const std::string small = "needle" + std::string(91, '.');
        std::string large(200000, '.');
        large.replace(150000, 6, "needle");
        std::string all;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < 100; ++i) {
            const std::string a = "a" + std::to_string(100 + i), b = "b" + std::to_string(100 + i);
            tree.file(a, small);
            tree.file(b, large);
            pairs.emplace_back(tree.path(a), tree.path(b));
        }
        for (const char* first : {"a", "b"})
            for (int i = 0; i < 100; ++i) all += first + std::to_string(100 + i) + "\n";
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            while (!done)
                for (const auto& [a, b] : pairs)
                    ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        });
        const std::string found = searchEachWay(tree.root(), "needle", 30, onRing);
        done = true;
        swapper.join();
        QCOMPARE(QString::fromStdString(found), QString::fromStdString(eachWay(all)));
    } else if (setting == "bound") {
        if (::geteuid() != 0) QSKIP("binding a file over an entry takes root");
        const std::string online = "/sys/devices/system/cpu/online";
        std::string text;
        std::getline(std::ifstream(online), text);
        if (text.empty()) QSKIP("no sysfs to bind");
        tree.file("copy.txt", text);
        tree.file("x.txt", "plain");
        const std::string over = tree.path("x.txt");
        QVERIFY(::mount(online.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) == 0);
        const std::string found = searchEachWay(tree.root(), text, 1, onRing);
        QCOMPARE(::umount2(over.c_str(), MNT_DETACH), 0);
        QCOMPARE(QString::fromStdString(found), QString::fromStdString(eachWay("copy.txt\n")));
    } else if (setting == "link") {
        // The system calls follow the link to the file, whatever the ring's
        // open makes of it.
        tree.file("targets/t.txt", "a needle");
        tree.file("race/f.txt", "nothing");
        QVERIFY(::symlink(tree.path("targets/t.txt").c_str(), tree.path("g").c_str()) == 0);
        const std::string f = tree.path("race/f.txt"), g = tree.path("g");
        std::string found;
        for (const ReadingWay& way : readingWays()) {
            const AfterListing swapping([&](int) {
                ::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, g.c_str(), RENAME_EXCHANGE);
            });
            found += std::string(way.name) + ":\n" +
                     searchReading(tree.path("race/"), "needle", way.threads, way.reading, onRing) +
                     "--\n";
            QCOMPARE(::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, g.c_str(), RENAME_EXCHANGE), 0);
        }
        QCOMPARE(QString::fromStdString(found), QString::fromStdString(eachWay("f.txt\n")));
    } else if (setting == "not cached") {
        // Read from the disk: the ring's waits are long, and it has more
        // files in flight then, the extra ones read into buffers of their
        // own. Text at the start, the end, across 4 KiB pages; none in some.
        std::mt19937 random(7);
        std::string all;
        std::vector<std::string> paths;
        for (int i = 0; i < 160; ++i) {
            const std::string name = "f" + std::to_string(1000 + i);
            std::string content(1 + random() % (64 * 1024), 'x');
            if (i % 4 != 3 && content.size() >= 6) {
                const std::size_t at = i % 4 == 0   ? 0
                                       : i % 4 == 1 ? content.size() - 6
                                                    : random() % (content.size() - 5);
                content.replace(at, 6, "needle");
                all += name + "\n";
            }
            tree.file(name, content);
            paths.push_back(tree.path(name));
        }
        ::sync();
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
            ::close(fd);
        }
        // The ring's way comes first, while nothing is cached.
        const std::string found = searchEachWay(tree.root(), "needle", 1, onRing);
        QCOMPARE(QString::fromStdString(found), QString::fromStdString(eachWay(all)));
        if (ringAvailable()) QVERIFY(onRing > 0);
    } else {
#ifdef __SANITIZE_THREAD__
        QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
        std::string all;
        for (int i = 0; i < 40; ++i) {
            const std::string name = "f" + std::to_string(100 + i);
            tree.file(name, i % 3 == 0 ? "a needle" : "nothing");
            if (i % 3 == 0) all += name + "\n";
        }
        tree.openToOthers();
        if (setting == "process limit" || setting == "locked memory") {
            // Few processes: no ring at all. No locked memory: a ring whose
            // buffers cannot be registered reads into plain ones. In a child
            // process, which the limits end with.
            const bool processes = setting == "process limit";
            const std::string outcome = runInChild(
                [&tree, processes] {
                    const rlimit none{0, 0};
                    if (processes ? !limitTasks(15) : ::setrlimit(RLIMIT_MEMLOCK, &none) != 0)
                        return std::string("<no limit>");
                    std::uint64_t read = 0;
                    const std::string found = searchEachWay(tree.root(), "needle", 1, read);
                    return found + "read on a ring: " + (read > 0 ? "some" : "none") + "\n";
                },
                true);
            const bool ringRead = !processes && ringAvailable();
            QCOMPARE(QString::fromStdString(outcome),
                     QString::fromStdString(
                         eachWay(all) + "read on a ring: " + (ringRead ? "some" : "none") + "\n"));
        } else {
            const int error = setting == "ENOMEM" ? ENOMEM : EAGAIN;
            const std::string outcome = runInChild(
                [&tree, error] {
                    if (!refuseIoUringEnter(error)) return std::string("<no filter>");
                    std::uint64_t read = 0;
                    std::string found = searchEachWay(tree.root(), "needle", 1, read);
                    const int descriptors = openDescriptors();
                    found = searchEachWay(tree.root(), "needle", 4, read);
                    return found +
                           "descriptors added: " + std::to_string(openDescriptors() - descriptors) +
                           "\n";
                },
                false);
            QCOMPARE(QString::fromStdString(outcome),
                     QString::fromStdString(eachWay(all) + "descriptors added: 0\n"));
        }
    }
}

// Where /proc is not mounted (a chroot, a sandbox), links to files are still
// followed to what they name: by hand, opening the file they end at only in
// a directory whose entries nobody else can change. Run in a mount namespace
// of its own without /proc.
void TestScan::linksAreFollowedWithoutProc() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    if (::geteuid() != 0) QSKIP("a mount namespace of the test's own takes root");
    // What stands in for the search's outcome where the namespace cannot be had.
    const std::string noNamespace = "<no namespace> ";
    TestTree tree;
    tree.file("target.txt", "a needle");
    tree.file("sub/deep.txt", "a needle");
    tree.file("shared/theirs.txt", "a needle");
    tree.chmod("shared", 0777);  // anyone may swap its entries
    tree.file("plain.txt", "no");
    tree.symlink("target.txt", "link-relative");
    tree.symlink(tree.path("target.txt"), "link-absolute");
    tree.symlink("link-relative", "link-to-a-link");
    tree.symlink("sub/deep.txt", "link-into-sub");
    tree.symlink("../target.txt", "sub/link-up");
    tree.symlink("shared/theirs.txt", "link-into-shared");
    tree.symlink("nothing-there", "link-dangling");
    tree.symlink("sub", "link-to-a-directory");
    tree.symlink("link-loop", "link-loop");
    const auto search = [&tree] {
        std::string all;
        for (const unsigned threads : {1u, 8u})
            all += searchOn(tree.root(), "*", "needle", threads, true) + "--\n";
        return all;
    };
    const std::string withProc = search();
    const std::string withoutProc = runInChild(
        [&search, &noNamespace] {
            if (::unshare(CLONE_NEWNS) != 0)
                return noNamespace + "a mount namespace cannot be made here";
            // Taking /proc away must stay in the namespace: its mounts are
            // made private first, which takes / to be a mount point. A
            // chroot's is none.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return noNamespace + "/ is not a mount point here (a chroot?)";
            if (::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self/fd", F_OK) == 0)
                return std::string("</proc still there>");
            return search();
        },
        false);
    if (withoutProc.rfind(noNamespace, 0) == 0)
        QSKIP(qPrintable("no namespace without /proc: " +
                         QString::fromStdString(withoutProc.substr(noNamespace.size()))));
    const std::string once =
        "link-absolute\nlink-into-shared\nlink-into-sub\nlink-relative\nlink-to-a-link\n"
        "target.txt\nshared/theirs.txt\nsub/deep.txt\nsub/link-up\n--\n";
    QCOMPARE(withProc, once + once);
    // Without /proc, a file where others may swap it cannot be examined and
    // then opened as what it was: it is passed over, by its name or a link.
    std::string safe = once;
    for (const std::string gone : {"link-into-shared\n", "shared/theirs.txt\n"})
        safe.erase(safe.find(gone), gone.size());
    QCOMPARE(withoutProc, safe + safe);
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
