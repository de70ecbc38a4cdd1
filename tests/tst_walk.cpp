// The directory walk on real trees: order, counters, the date filter at its
// edges, links, special files, permissions, deep and odd names, paths longer
// than the system takes at once, entries swapped while the walk runs.

#include <fnmatch.h>
#include <stdio.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "AfterListing.h"
#include "NamePattern.h"
#include "NoEntryTypes.h"
#include "PackedDateTime.h"
#include "RecordingListener.h"
#include "SearchEngine.h"
#include "TestTree.h"
#include "WalkHandles.h"

namespace {

// Runs the real search engine over small trees built on disk and compares what it delivers, and in
// what order, with the expected text and counters. A test lays out its tree, sets the criteria,
// lets the engine run to its end, and then reads the recording sink and the engine's counters,
// here paired in one value. Tests that change the tree during a walk mostly do it from an
// overridden sink callback, so that the change falls at a known point; one uses a racing thread
// instead. The functions ending in _data supply the rows that the test of the same name fetches.
struct Run {
    std::string results;  // relative to the root, a line each
    SearchCounters counters;
};

Run walk(const TestTree& tree, const std::string& mask, bool recursion, RecordingListener sink = {},
         SearchCriteria criteria = {}) {
    criteria.SearchRoot = tree.root();
    criteria.SearchMask = mask;
    criteria.Recursion = recursion;
    SearchEngine engine(criteria, sink);
    engine.run();
    return {sink.resultText(tree.root()), engine.counters()};
}

/// A walk of everything below `root` into a sink of the caller's.
SearchCounters walkInto(RecordingListener& sink, const std::string& root,
                        const std::string& mask = "*") {
    SearchCriteria criteria;
    criteria.SearchRoot = root;
    criteria.SearchMask = mask;
    criteria.Recursion = true;
    SearchEngine engine(criteria, sink);
    engine.run();
    return engine.counters();
}

// Gives matches, files and directories in that order, so "3 3 1" means three matches among three
// files looked at in one directory. One string lets a single comparison cover all three.
std::string countersText(const SearchCounters& c) {
    return std::to_string(c.MatchCount) + " " + std::to_string(c.FileCount) + " " +
           std::to_string(c.DirCount);
}

}  // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data first
// to get the rows of its namesake. There is no shared fixture: a test that needs a tree builds its
// own, so none depends on what another left behind.
class TestWalk : public QObject {
    Q_OBJECT
private slots:
    void orderAndCounters_data();
    void orderAndCounters();
    void everyMatchingEntryIsLookedAt();
    void rootThatDoesNotExist();
    void emptyRootIsTheCurrentDirectory();
    void dateBoundsAtTheirEdges_data();
    void dateBoundsAtTheirEdges();
    void packing_data();
    void packing();
    void links();
    void specialFilesAreNameCandidates();
    void unreadableDirectoryIsPassedOver();
    void fileGoneBeforeItsStampIsRead();
    void deepTreeAndLongPaths();
    void pathsLongerThanTheSystemTakesAtOnce_data();
    void pathsLongerThanTheSystemTakesAtOnce();
    void subdirectoryReplacedAfterItWasListed_data();
    void subdirectoryReplacedAfterItWasListed();
    void directoryMovedWhileTheWalkIsBelowIt_data();
    void directoryMovedWhileTheWalkIsBelowIt();
    void linkRacingASubdirectoryIsNeverEntered_data();
    void linkRacingASubdirectoryIsNeverEntered();
    void namesThatAreNotUtf8();
    void patternsThatAreOdd_data();
    void patternsThatAreOdd();
    void namePatternAgreesWithFnmatch();
    void directoryWithManyEntries();
    void stopTakesEffectAtTheNextDirectory();
};

// Order is by byte value: "B.txt" (0x42) comes before "a.txt" (0x61), and ".hidden" (0x2e) before
// "sub". The files of a directory are delivered before anything from its subdirectories.
void TestWalk::orderAndCounters_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("recursion");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("counters");  // matches files directories

    QTest::newRow("root only") << "*.txt" << false << "B.txt\na.txt\nb.txt\n"
                               << "3 3 1";
    // The seven directories are the root, .hidden, dir.txt, empty, sub, sub/deeper and sub2. The
    // file count is seven as well, because c.dat does not match the mask and is not counted.
    QTest::newRow("depth first, files before subdirectories, sorted by bytes")
        << "*.txt" << true
        << "B.txt\na.txt\nb.txt\n.hidden/h.txt\nsub/x.txt\nsub/deeper/y.txt\nsub2/z.txt\n"
        << "7 7 7";
    QTest::newRow("every entry") << "*" << false << "B.txt\na.txt\nb.txt\nc.dat\n"
                                 << "4 4 1";
    // No file matches, yet the directory count stays at seven: the mask selects files and does not
    // limit which directories are entered.
    QTest::newRow("letter case is significant") << "*.TXT" << true << ""
                                                << "0 0 7";
    QTest::newRow("literal name") << "c.dat" << true << "c.dat\n"
                                  << "1 1 7";
}

void TestWalk::orderAndCounters() {
    QFETCH(QString, mask);
    QFETCH(bool, recursion);
    QFETCH(QString, results);
    QFETCH(QString, counters);
    TestTree tree;
    for (const char* f : {"b.txt", "a.txt", "B.txt", "c.dat", "sub/x.txt", "sub/deeper/y.txt",
                          "sub2/z.txt", ".hidden/h.txt"})
        tree.file(f, "x");
    tree.dir("empty");
    tree.dir("dir.txt");  // a directory that matches the pattern is no result

    // The same where the file system reports no entry types.
    for (const bool typesReported : {true, false}) {
        // Declared inside the loop, so that each pass has its own setting and the first one does
        // not reach into the second.
        const NoEntryTypes seam(!typesReported);
        const Run run = walk(tree, mask.toStdString(), recursion);
        QCOMPARE(QString::fromStdString(run.results), results);
        QCOMPARE(QString::fromStdString(countersText(run.counters)), counters);
    }
}

void TestWalk::everyMatchingEntryIsLookedAt() {
    TestTree tree;
    tree.file("a.txt");
    tree.file("old.txt");
    tree.stamp("old.txt", 2001, 1, 1, 0, 0);
    RecordingListener sink;
    SearchCriteria criteria;
    criteria.CheckAfterDT = true;
    criteria.AfterDT = packed::pack(2010, 1, 1, 0, 0);
    const Run run = walk(tree, "*.txt", false, sink, criteria);
    QCOMPARE(QString::fromStdString(run.results), QString("a.txt\n"));
    // The rejected file was looked at all the same, and counted.
    QCOMPARE(run.counters.FileCount, 2);
}

void TestWalk::rootThatDoesNotExist() {
    SearchCriteria criteria;
    criteria.SearchRoot = "/nonexistent-ferrit-test/";
    criteria.SearchMask = "*";
    criteria.Recursion = true;
    RecordingListener sink;
    SearchEngine engine(criteria, sink);
    engine.run();
    QCOMPARE(QString::fromStdString(countersText(engine.counters())), QString("0 0 1"));
}

void TestWalk::emptyRootIsTheCurrentDirectory() {
    TestTree tree;
    tree.file("a.txt");
    tree.file("sub/a.txt");
    char previous[4096];
    QVERIFY(::getcwd(previous, sizeof previous) != nullptr);
    QVERIFY(::chdir(tree.root().c_str()) == 0);
    SearchCriteria criteria;
    criteria.SearchMask = "*.txt";
    criteria.Recursion = true;
    RecordingListener sink;
    SearchEngine engine(criteria, sink);
    engine.run();
    QVERIFY(::chdir(previous) == 0);
    QCOMPARE(QString::fromStdString(sink.resultText()), QString("a.txt\nsub/a.txt\n"));
}

void TestWalk::dateBoundsAtTheirEdges_data() {
    QTest::addColumn<bool>("checkAfter");
    QTest::addColumn<bool>("checkBefore");
    QTest::addColumn<QString>("results");
    // After 2020-06-15 12:00 (inclusive), Before 2020-06-15 13:00 (exclusive);
    // stamps hold two-second steps.
    QTest::newRow("after only") << true << false
                                << "at-after.txt\nat-before.txt\nfuture.txt\njust-after-after.txt\n"
                                   "just-before-before.txt\nodd-second-after.txt\n";
    // A stamp too old to pack becomes 0 and so lies below any Before bound. at-before.txt sits
    // exactly on 13:00 and is left out, while just-before-before.txt at 12:59:59 packs to 12:59:58
    // and passes.
    QTest::newRow("before only, however old") << false << true
                                              << "ancient.txt\nat-after.txt\njust-after-after.txt\n"
                                                 "just-before-after.txt\njust-before-before.txt\n"
                                                 "odd-second-after.txt\nodd-second-before.txt\n";
    // odd-second-after.txt, at 12:00:01, packs to 12:00:00; that equals the After bound, which is
    // inclusive. future.txt packs to the largest value, so it passes After but fails Before.
    QTest::newRow("both") << true << true
                          << "at-after.txt\njust-after-after.txt\njust-before-before.txt\n"
                             "odd-second-after.txt\n";
    QTest::newRow("neither")
        << false << false
        << "ancient.txt\nat-after.txt\nat-before.txt\nfuture.txt\n"
           "just-after-after.txt\njust-before-after.txt\n"
           "just-before-before.txt\nodd-second-after.txt\nodd-second-before.txt\n";
}

void TestWalk::dateBoundsAtTheirEdges() {
    QFETCH(bool, checkAfter);
    QFETCH(bool, checkBefore);
    QFETCH(QString, results);
    TestTree tree;
    // Each name sorts by bytes into the expected text of the rows, so renaming a file here means
    // reordering the lists above.
    const struct {
        const char* name;
        int y, mo, d, h, mi, s;
    } stamps[] = {
        {"ancient.txt", 1970, 1, 2, 0, 0, 0},  // before 1980: packs to 0
        {"just-before-after.txt", 2020, 6, 15, 11, 59, 58},
        {"odd-second-before.txt", 2020, 6, 15, 11, 59, 59},  // still 11:59:58 packed
        {"at-after.txt", 2020, 6, 15, 12, 0, 0},
        {"odd-second-after.txt", 2020, 6, 15, 12, 0, 1},  // 12:00:00 packed
        {"just-after-after.txt", 2020, 6, 15, 12, 0, 2},
        {"just-before-before.txt", 2020, 6, 15, 12, 59, 59},
        {"at-before.txt", 2020, 6, 15, 13, 0, 0},
        {"future.txt", 2150, 1, 1, 0, 0, 0},  // after 2107: packs to 0xFFFFFFFF
    };
    for (const auto& s : stamps) {
        tree.file(s.name, "x");
        tree.stamp(s.name, s.y, s.mo, s.d, s.h, s.mi, s.s);
    }
    SearchCriteria criteria;
    criteria.CheckAfterDT = checkAfter;
    criteria.AfterDT = packed::pack(2020, 6, 15, 12, 0);
    criteria.CheckBeforeDT = checkBefore;
    criteria.BeforeDT = packed::pack(2020, 6, 15, 13, 0);
    const Run run = walk(tree, "*", false, {}, criteria);
    QCOMPARE(QString::fromStdString(run.results), results);
    // All nine files are counted in each row, since a file rejected by its date has still been
    // looked at.
    QCOMPARE(run.counters.FileCount, 9);
}

// The value holds, from the top, the year since 1980 in 7 bits, month in 4, day in 5, hour in 5,
// minute in 6 and half seconds in 5, so that comparing two values as numbers compares their times.
// For 1980-01-01 00:00 that is 1 << 21 plus 1 << 16, or 0x00210000.
void TestWalk::packing_data() {
    QTest::addColumn<quint32>("packedValue");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("1999-12-31 23:59") << packed::pack(1999, 12, 31, 23, 59) << 0x279FBF60u;
    QTest::newRow("smallest accepted entry") << packed::pack(1980, 1, 1, 0, 0) << 0x00210000u;
    QTest::newRow("largest accepted entry") << packed::pack(2107, 12, 31, 23, 59) << 0xFF9FBF60u;

    auto local = [](int y, int mo, int d, int h, int mi, int s) {
        return packed::fromModificationTime(localSeconds(y, mo, d, h, mi, s));
    };
    // 59 seconds halve to 29 in integer division and fill the lowest five bits, which pack()
    // leaves at zero because it takes no seconds.
    QTest::newRow("stamp, seconds halved")
        << local(2026, 12, 22, 10, 30, 59) << (packed::pack(2026, 12, 22, 10, 30) | 29u);
    QTest::newRow("stamp before 1980") << local(1979, 12, 31, 23, 59, 59) << 0u;
    QTest::newRow("stamp at 1980") << local(1980, 1, 1, 0, 0, 0) << 0x00210000u;
    // The year field is full here: 2107 - 1980 = 127, the largest number seven bits hold. The last
    // two digits are 0x60 from the minutes plus 0x1D for 29 half seconds.
    QTest::newRow("last packable stamp") << local(2107, 12, 31, 23, 59, 58) << 0xFF9FBF7Du;
    // 2108 would need an eighth year bit. The result is pinned to the largest value instead of
    // wrapping round, so the file still sorts as newer than any bound.
    QTest::newRow("stamp after 2107") << local(2108, 1, 1, 0, 0, 0) << 0xFFFFFFFFu;
    // 400 days before 1970 is a negative number of seconds; it must come out as 0 like other early
    // stamps and not turn into a large unsigned value.
    QTest::newRow("stamp before the epoch") << packed::fromModificationTime(-86400 * 400) << 0u;
}

void TestWalk::packing() {
    QFETCH(quint32, packedValue);
    QFETCH(quint32, expected);
    // Compared as hexadecimal text, so that a failure prints digits that can be read against the
    // bit fields.
    QCOMPARE(QString::number(packedValue, 16), QString::number(expected, 16));
}

void TestWalk::links() {
    TestTree tree;
    tree.file("real/target.txt", "x");
    tree.stamp("real/target.txt", 2020, 1, 1, 0, 0);
    tree.symlink("real/target.txt", "link-to-file.txt");
    tree.symlink("real", "link-to-dir.txt");      // matches the pattern, but is a directory
    tree.symlink("nowhere.txt", "dangling.txt");  // a file entry of its own
    tree.symlink(".", "loop");                    // a cycle, never followed
    tree.symlink("loop2", "loop2");               // a link to itself

    // target.txt appears once, under real/, which shows that neither link-to-dir.txt nor loop was
    // entered. Neither of these is listed as a file either, while the two links that lead to no
    // directory, dangling.txt and loop2, are.
    QCOMPARE(QString::fromStdString(walk(tree, "*", true).results),
             QString("dangling.txt\nlink-to-file.txt\nloop2\nreal/target.txt\n"));

    // A link to a file carries its target's stamp.
    SearchCriteria criteria;
    criteria.CheckBeforeDT = true;
    // The target is stamped 2020 and passes this bound. The link itself was created during the
    // test, so its own stamp would be too late, and the match proves that the target's was used.
    criteria.BeforeDT = packed::pack(2021, 1, 1, 0, 0);
    QCOMPARE(QString::fromStdString(walk(tree, "link-to-file.txt", false, {}, criteria).results),
             QString("link-to-file.txt\n"));
}

void TestWalk::specialFilesAreNameCandidates() {
    TestTree tree;
    // A pipe without a writer blocks a plain open for reading, so the walk has to deliver it by
    // name without trying to read it.
    tree.fifo("pipe");
    tree.file("plain");
    const Run run = walk(tree, "*", false);
    QCOMPARE(QString::fromStdString(run.results), QString("pipe\nplain\n"));
}

void TestWalk::unreadableDirectoryIsPassedOver() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    TestTree tree;
    tree.openToOthers();
    tree.file("a/1.txt");
    tree.file("locked/2.txt");
    tree.file("locked/inner/3.txt");
    tree.file("z/4.txt");
    tree.chmod("locked", 0);
    const std::string outcome = runUnprivileged([&] {
        const Run run = walk(tree, "*.txt", true);
        return run.results + countersText(run.counters);
    });
    tree.chmod("locked", 0755);
    // "locked" is counted as visited, delivers nothing, and the walk goes on.
    QCOMPARE(QString::fromStdString(outcome), QString("a/1.txt\nz/4.txt\n2 2 4"));
}

void TestWalk::fileGoneBeforeItsStampIsRead() {
    TestTree tree;
    tree.file("a.txt");
    tree.file("b.txt");
    tree.file("c.txt");
    RecordingListener sink;
    const AfterListing deleting([&tree](int) { ::unlink(tree.path("b.txt").c_str()); });
    SearchCriteria criteria;
    criteria.SearchRoot = tree.root();
    criteria.SearchMask = "*";
    criteria.CheckAfterDT = true;
    criteria.AfterDT = packed::pack(1980, 1, 1, 0, 0);
    SearchEngine engine(criteria, sink);
    engine.run();
    QCOMPARE(QString::fromStdString(sink.resultText(tree.root())), QString("a.txt\nc.txt\n"));
}

void TestWalk::deepTreeAndLongPaths() {
    TestTree tree;
    std::string deep;
    for (int level = 0; level < 300; ++level) deep += "d/";
    // With ".txt" added the name has 204 bytes, which stays under the usual limit of 255 for one
    // name; it is the joined path that grows long.
    const std::string longName(200, 'n');
    tree.file(deep + "bottom.txt");
    tree.file(longName + "/" + longName + "/" + longName + ".txt");
    const Run run = walk(tree, "*.txt", true);
    QCOMPARE(QString::fromStdString(run.results),
             QString::fromStdString(deep + "bottom.txt\n" + longName + "/" + longName + "/" +
                                    longName + ".txt\n"));
    // The root, the 300 nested directories, and the two with long names.
    QCOMPARE(run.counters.DirCount, 1 + 300 + 2);
}

void TestWalk::pathsLongerThanTheSystemTakesAtOnce_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("fileEvery");
    QTest::addColumn<bool>("fewDescriptors");
    // 30 levels of 200 bytes and a slash make 6,030 bytes. The rows below reach 6,000 with 3,000
    // levels of two bytes each, which strains the depth instead of the name length.
    QTest::newRow("30 levels of 200-byte names, a file in each") << 30 << 200 << 1 << false;
    QTest::newRow("3000 levels, a file every 500") << 3000 << 1 << 500 << false;
    QTest::newRow("3000 levels, few descriptors allowed") << 3000 << 1 << 500 << true;
}

// Paths of 6,000 bytes and more, beyond the 4096 the system takes in one
// call: every entry is reached, and the descriptors held stay few however
// deep the walk goes, also under a low limit.
void TestWalk::pathsLongerThanTheSystemTakesAtOnce() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    QFETCH(int, levels);
    QFETCH(int, nameLength);
    QFETCH(int, fileEvery);
    QFETCH(bool, fewDescriptors);
    TestTree tree;
    const std::string listed = tree.chain(
        "", std::vector<std::string>(levels, std::string(nameLength, 'd')), fileEvery, "f.txt");
    QCOMPARE(int(std::count(listed.begin(), listed.end(), '\n')), levels / fileEvery);

    class DescriptorSink : public RecordingListener {
    public:
        int most = 0;
        bool enterDirectory() override {
            most = std::max(most, openDescriptors());
            return RecordingListener::enterDirectory();
        }
    };
    const std::string outcome = runInChild(
        [&] {
            // Room for the first and the deepest directory, one being opened,
            // and the process's descriptor directory.
            if (fewDescriptors && !limitDescriptors(4)) return std::string("no limit set");
            const int before = openDescriptors();
            DescriptorSink sink;
            const SearchCounters counters = walkInto(sink, tree.root(), "*.txt");
            // The directories' handles, and the one of the process's
            // descriptors: a directory and the one being listed below it.
            const int held = sink.most - before;
            return sink.resultText(tree.root()) + std::to_string(counters.DirCount) +
                   (held <= 3 ? " directories, few handles"
                              : " directories, handles: " + std::to_string(held));
        },
        false);
    QCOMPARE(
        QString::fromStdString(outcome),
        QString::fromStdString(listed + std::to_string(levels + 1) + " directories, few handles"));
}

void TestWalk::subdirectoryReplacedAfterItWasListed_data() {
    QTest::addColumn<bool>("typesReported");
    QTest::addColumn<bool>("byALink");  // else the two subdirectories trade names
    QTest::addColumn<QString>("results");
    QTest::newRow("by a link") << true << true << "a.txt\n";
    QTest::newRow("by a link, no entry types") << false << true << "a.txt\n";
    // Another directory is no danger, and is entered where the listing gave
    // no means to tell it from the one listed.
    QTest::newRow("by another directory") << true << false << "a.txt\nx/other.txt\ny/inside.txt\n";
    // The exchanged directories are told apart from the listed ones here, so neither is entered.
    // In the row above they are entered under their new names, which is why x holds other.txt and
    // y holds inside.txt.
    QTest::newRow("by another directory, no entry types") << false << false << "a.txt\n";
}

// The subdirectories are replaced after the walk has listed them and before
// it enters them: one that is
// not what was listed is passed over like an unreadable one (counted, and
// nothing in it delivered).
void TestWalk::subdirectoryReplacedAfterItWasListed() {
    QFETCH(bool, typesReported);
    QFETCH(bool, byALink);
    QFETCH(QString, results);
    TestTree tree;
    tree.file("secret/passwd");
    tree.file("walk/a.txt");
    tree.file("walk/x/inside.txt");
    if (!byALink) tree.file("walk/y/other.txt");
    RecordingListener sink;
    std::function<void()> swap = [&] {
        const std::string x = tree.path("walk/x");
        if (byALink) {
            QCOMPARE(::rename(x.c_str(), tree.path("walk/x.gone").c_str()), 0);
            tree.symlink(tree.path("secret"), "walk/x");
        } else {
            QCOMPARE(::renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, tree.path("walk/y").c_str(),
                                 RENAME_EXCHANGE),
                     0);
        }
    };
    const NoEntryTypes seam(!typesReported);
    const AfterListing swapping([&swap](int) {
        if (swap) std::exchange(swap, {})();  // once walk/ is listed
    });
    const SearchCounters counters = walkInto(sink, tree.path("walk/"));
    QCOMPARE(QString::fromStdString(sink.resultText(tree.path("walk/"))), results);
    QCOMPARE(counters.DirCount, byALink ? 2 : 3);
}

void TestWalk::directoryMovedWhileTheWalkIsBelowIt_data() {
    QTest::addColumn<bool>("ancestorRenamed");
    QTest::addColumn<QString>("results");
    const QString bottom = QString("d/").repeated(24) + "bottom.txt\n";
    // z hangs at level 4 beside the deep branch and sorts after it, so it is still waiting when
    // the walk climbs back from the bottom. It is delivered if level 4 can be found again and lost
    // if it cannot; e, directly below the root, is reached in both rows.
    QTest::newRow("found again by name") << false << bottom + "d/d/d/d/z/z.txt\ne/e.txt\n";
    QTest::newRow("gone from where it was") << true << bottom + "e/e.txt\n";
}

// Under a descriptor limit the walk gives up the handle of a directory that
// waits for a subdirectory to be opened, and opens it again by name from
// the top when that time comes. A directory below it is moved away first;
// where the one given up is found again as the directory it was, the walk
// goes on there, and where it is not there any more, what is left of it is
// passed over (counted, nothing in it delivered) and the walk goes on above.
void TestWalk::directoryMovedWhileTheWalkIsBelowIt() {
#ifdef __SANITIZE_THREAD__
    QSKIP("the thread checker cannot follow a fork of a program that has run threads");
#endif
    QFETCH(bool, ancestorRenamed);
    QFETCH(QString, results);
    TestTree tree;
    tree.chain("", std::vector<std::string>(24, "d"), 24, "bottom.txt");
    // Every level waits for a subdirectory after the deep branch: more than
    // the handles allowed, so the levels nearest the top give theirs up.
    std::string level;
    for (int depth = 1; depth < 24; ++depth) tree.dir((level += "d/") + "z");
    tree.file("d/d/d/d/z/z.txt");  // at level 4
    tree.file("e/e.txt");
    struct stat bottom {};
    QVERIFY(::stat(tree.path(QString("d/").repeated(24).toStdString()).c_str(), &bottom) == 0);
    const std::string outcome = runInChild(
        [&] {
            if (!limitDescriptors(4) || WalkHandles::allowed(1024) > 8)
                return std::string("no limit set that allows few handles");
            bool moved = false;
            const AfterListing moving([&](int fd) {
                struct stat st {};
                if (::fstat(fd, &st) != 0 || st.st_ino != bottom.st_ino) return;
                moved = ::rename(tree.path("d/d/d/d/d").c_str(), tree.path("moved").c_str()) == 0;
                if (ancestorRenamed)
                    moved =
                        moved && ::rename(tree.path("d/d").c_str(), tree.path("d/x").c_str()) == 0;
            });
            RecordingListener sink;
            const SearchCounters counters = walkInto(sink, tree.root(), "*.txt");
            return sink.resultText(tree.root()) + std::to_string(counters.DirCount) +
                   (moved ? "" : " not moved");
        },
        false);
    // The root, the 24 levels, the 23 z and e; "moved" came after the root
    // was listed.
    QCOMPARE(QString::fromStdString(outcome), results + QString::number(1 + 24 + 23 + 1));
}

void TestWalk::linkRacingASubdirectoryIsNeverEntered_data() {
    QTest::addColumn<bool>("typesReported");
    QTest::newRow("entry types reported") << true;
    QTest::newRow("no entry types") << false;
}

// Another process swaps a subdirectory with a link to a directory outside
// the tree, as fast as it can, while the walk runs again and again: nothing
// behind the link is ever listed, whichever way each race goes.
void TestWalk::linkRacingASubdirectoryIsNeverEntered() {
    QFETCH(bool, typesReported);
    TestTree tree;
    tree.file("secret/passwd");
    tree.file("walk/x/inside.txt");
    tree.symlink(tree.path("secret"), "walk/y");
    const NoEntryTypes seam(!typesReported);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const std::string x = tree.path("walk/x"), y = tree.path("walk/y");
        while (!done) ::renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, y.c_str(), RENAME_EXCHANGE);
    });
    const std::string root = tree.path("walk/");
    int entered = 0;
    std::string wrong;
    for (int run = 0; run < 300 && wrong.empty(); ++run) {
        RecordingListener sink;
        walkInto(sink, root);
        for (const std::string& result : sink.results) {
            const std::string relative = result.substr(root.size());
            if (relative == "x/inside.txt" || relative == "y/inside.txt")
                ++entered;
            else
                wrong = relative;
        }
    }
    done = true;
    swapper.join();
    QVERIFY2(wrong.empty(), wrong.c_str());
    qInfo("the real subdirectory was entered in %d of 300 runs", entered);
}

void TestWalk::namesThatAreNotUtf8() {
    TestTree tree;
    // These two bytes are not valid UTF-8 here. The results are compared as std::string because a
    // conversion to QString would replace them and hide a difference.
    const std::string name = "caf\xe9\xff.txt";
    tree.file(name);
    tree.file("plain.txt");
    const Run run = walk(tree, "*.txt", false);
    QCOMPARE(run.results, name + "\nplain.txt\n");  // byte-exact
}

void TestWalk::patternsThatAreOdd_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("results");
    // A bracket that is never closed stands for itself, so the mask matches the file of exactly
    // that name.
    QTest::newRow("unmatched bracket") << "[ab"
                                       << "[ab\n";
    // The file "[ab" is not matched, as its first character is the bracket and not one of the two
    // letters.
    QTest::newRow("bracket expression") << "[ab]*"
                                        << "a1\nb2\n";
    QTest::newRow("question mark") << "?1"
                                   << "a1\n";
    // Unlike in a shell, where a leading dot must usually be written out, the star covers it here.
    QTest::newRow("star matches a leading dot") << "*rc"
                                                << ".bashrc\n";
    // The C++ literal is a backslash and a star, which matches the file named "*" and no other;
    // without the escape all six files would be listed.
    QTest::newRow("escaped star") << "\\*"
                                  << "*\n";
    QTest::newRow("nothing matches") << "zz*"
                                     << "";
}

void TestWalk::patternsThatAreOdd() {
    QFETCH(QString, mask);
    QFETCH(QString, results);
    TestTree tree;
    for (const char* f : {"a1", "b2", "c3", "[ab", ".bashrc", "*"}) tree.file(f);
    QCOMPARE(QString::fromStdString(walk(tree, mask.toStdString(), false).results), results);
}

void TestWalk::namePatternAgreesWithFnmatch() {
    // The byte-wise matcher of star patterns must answer as fnmatch does.
    QRandomGenerator random(42);
    const char alphabet[] = "ab.*";
    // Draws a string of 0 to maxLength characters from the first `symbols` letters of the
    // alphabet; the + 1 is needed because bounded() excludes its upper end. Patterns use all four,
    // names the first three, so a name never contains a star.
    auto text = [&](int maxLength, int symbols) {
        std::string t;
        for (int i = random.bounded(maxLength + 1); i > 0; --i)
            t += alphabet[random.bounded(symbols)];
        return t;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = text(6, 4);
        const std::string name = text(8, 3);
        // No directory entry has an empty name, so agreement on that case is not asked for.
        if (name.empty()) continue;
        // With no flags set, fnmatch lets a star match a leading dot, which is the behaviour the
        // walk's masks need.
        const bool expected = ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        QVERIFY2(NamePattern(pattern).matches(name) == expected, (pattern + " ~ " + name).c_str());
    }
}

void TestWalk::directoryWithManyEntries() {
    TestTree tree;
    tree.dir("big");
    // The files f0 to f99999 do not match "*.txt", so the walk has to get through the whole
    // listing to deliver the one that does.
    for (int i = 0; i < 100000; ++i) {
        const std::string p = tree.path("big/f" + std::to_string(i));
        const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    tree.file("big/needle.txt");
    const Run run = walk(tree, "*.txt", true);
    QCOMPARE(QString::fromStdString(run.results), QString("big/needle.txt\n"));
    QCOMPARE(run.counters.DirCount, 2);
}

void TestWalk::stopTakesEffectAtTheNextDirectory() {
    TestTree tree;
    for (const char* f : {"1.txt", "a/2.txt", "a/3.txt", "b/4.txt", "b/c/5.txt", "d/6.txt"})
        tree.file(f);
    RecordingListener sink;
    // A stop requested while "a" is processed is seen on entering "b".
    sink.stopWhen = [](int entered) { return entered == 3; };
    const Run run = walk(tree, "*.txt", true, sink);
    QCOMPARE(QString::fromStdString(run.results), QString("1.txt\na/2.txt\na/3.txt\n"));
    QCOMPARE(QString::fromStdString(countersText(run.counters)), QString("3 3 2"));
}

// The guiless main sets up no graphical application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestWalk)
#include "tst_walk.moc"
