// ferrit-find: the search window's search from a terminal, for scripts and
// for measuring. The same engine, the same splitting and folding.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CommandLineOptions.h"
#include "DateOptions.h"
#include "DescriptorLimit.h"
#include "FileField.h"
#include "FilesArgument.h"
#include "LocalTimeZone.h"
#include "MemoryLimit.h"
#include "PathFacts.h"
#include "ResultOrder.h"
#include "SearchEngine.h"
#include "SearchListener.h"
#include "SummaryLine.h"
#include "SystemClock.h"
#ifdef FERRIT_FIND_TEST_SEAMS
#include "FileReader.h"
#include "ThreadedWalk.h"
#endif

namespace {

constexpr int ExitFound = 0;
constexpr int ExitNothingFound = 1;
constexpr int ExitTrouble = 2;  // usage, a bad date/time, lost output, what could not be searched

// Standard output could not take what was written. A reader that went away
// (a closed pipe, as with head) ends the program without a word, as SIGPIPE
// does when it is not ignored; any other loss is said. Either way nothing
// more is searched: what would be found could not be delivered.
[[noreturn]] void outputLost(int error) {
    if (error != EPIPE)
        std::fprintf(stderr, "ferrit-find: write error: %s\n", std::strerror(error));
    std::exit(ExitTrouble);
}

// Results are written by one thread only (the search reports on the thread
// that runs it): the stream's lock is not taken for every line.
void checkOutput() {
    if (::ferror_unlocked(stdout)) outputLost(errno);
}

class TerminalListener : public SearchListener {
public:
    TerminalListener(bool fold, char terminator, SortKey sort)
        : m_fold(fold), m_terminator(terminator), m_sort(sort) {}

    bool enterDirectory() override { return false; }
    void lookingAt(const std::string&) override {}
    void matched(const std::string& path) override {
        if (m_sort != SortKey::Found) {
            m_held.append(path);
            return;
        }
        write(path);
    }
    /// Writes the results held for sorting, sorted as the window sorts them.
    void writeSorted() {
        if (m_sort == SortKey::Found) return;
        if (m_sort == SortKey::Date || m_sort == SortKey::Size) {
            // As the window's columns take them: a member or a file gone has none.
            m_held.facts.resize(m_held.size());
            PathFactsReader reader;
            for (std::size_t i = 0; i < m_held.size(); ++i) {
                PathFacts facts;
                if (reader.read(std::string(m_held.entry(i)), facts))
                    m_held.facts[i] = {true, facts.Modified, facts.Size};
            }
        }
        for (const int row : sortedOrder(m_held, m_sort, false))
            write(m_held.entry(static_cast<std::size_t>(row)));
    }
    // The output is buffered, but no result waits behind a file that is
    // slow to open or read: what was found is written out while the search
    // waits, and only then (a flush of an empty buffer writes nothing).
    void waiting() override {
        if (std::fflush(stdout) != 0) outputLost(errno);
    }
    bool foldCase() override { return m_fold; }
    // The terminal's answer to the window's Abort/Ignore box: say it, go on,
    // and let the exit status tell that not every file could be looked at.
    FailureAnswer scanFailed(const std::string& path) override {
        say("An error occurred searching ", path.c_str());
        return FailureAnswer::Ignore;
    }
    // A damaged archive: what was read of it is written, the fault said.
    FailureAnswer archiveFailed(const std::string& path, const std::string& message) override {
        say(path.c_str(), ": ", message.c_str());
        return FailureAnswer::Ignore;
    }
    // What the window passes over without a word, said as grep and find say
    // it: the path and the system's reason.
    void notSearched(const std::string& path, int error) override {
        say(path.c_str(), ": ", std::strerror(error));
    }
    void cannotGoOn(const std::string&, Shortage why) override {
        say(why == Shortage::Memory ? "not enough memory to go on"
                                    : "no thread could be started for the search");
    }

    bool anyTrouble() const { return m_trouble; }

private:
    // In its place after the results before it, which are written out first;
    // made up without memory of its own, which may be what ran out.
    void say(const char* what, const char* more = "", const char* yetMore = "") {
        std::fflush(stdout);
        checkOutput();
        std::fprintf(stderr, "ferrit-find: %s%s%s\n", what, more, yetMore);
        m_trouble = true;
    }

    void write(std::string_view path) {
        ::fwrite_unlocked(path.data(), 1, path.size(), stdout);
        ::putc_unlocked(m_terminator, stdout);
        checkOutput();
    }

    bool m_fold;
    char m_terminator;
    SortKey m_sort;
    SortRows m_held;  // the results, while they are held for sorting
    bool m_trouble = false;
};

#ifdef FERRIT_FIND_TEST_SEAMS
// Test seam, compiled into ferrit-find-seams alone (a program of the tests'
// that is never installed): the file named (its name within its directory)
// by FERRIT_FIND_FAIL_SCAN fails to be scanned as if no memory could be had,
// and the walk itself finds no memory on entering a directory of the name
// FERRIT_FIND_STARVE_IN: the failures a real run cannot be made to meet on
// demand.
void installTestSeams() {
    if (const char* failing = std::getenv("FERRIT_FIND_FAIL_SCAN"))
        FileReader::setFaultHook([name = std::string(failing)](std::string_view reading) {
            if (reading == name) throw std::bad_alloc();
        });
    if (const char* starving = std::getenv("FERRIT_FIND_STARVE_IN"))
        ThreadedWalk::setEnteringHook(
            [name = '/' + std::string(starving) + '/'](const std::string& directory) {
                if (directory.ends_with(name)) throw std::bad_alloc();
            });
}
#endif

int usageError(const std::string& message) {
    std::fprintf(stderr, "ferrit-find: %s\nTry 'ferrit-find --help'.\n", message.c_str());
    return ExitTrouble;
}

int search(int argc, char* argv[]);

}  // namespace

// Memory that cannot be had, where the search itself cannot report it in its
// place, ends the program as any other trouble does: said, with exit 2, and
// what was found by then written.
int main(int argc, char* argv[]) {
    try {
        return search(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("ferrit-find: not enough memory to go on\n", stderr);
        return ExitTrouble;
    }
}

namespace {

int search(int argc, char* argv[]) {
    // The window runs in the user's locale (Qt sets it); so does this, so that
    // a pattern's "?" or "[...]" reads a name the same way in both.
    std::setlocale(LC_ALL, "");
    descriptorlimit::raise();
    descriptorlimit::reserveTable();
    // Before any thread is started: the search's workers are to fit in a
    // limit on the address space.
    memorylimit::fitThreadsToLimit();
    localtimezone::readOnce();
    std::string error;
    const auto options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) return usageError(error);
    if (options->help) {
        std::fputs(usageText().c_str(), stdout);
        if (std::fflush(stdout) != 0) outputLost(errno);
        return 0;
    }
    if (options->version) {
        std::printf("ferrit-find %s\n", FERRIT_VERSION);
        if (std::fflush(stdout) != 0) outputLost(errno);
        return 0;
    }

    SearchCriteria criteria;
    FileField parts = readFilesArgument(options->files);
    criteria.SearchRoot = std::move(parts.root);
    criteria.SearchMask = std::move(parts.mask);
    criteria.SearchString = options->caseSensitive ? options->text : foldAsciiUpper(options->text);
    criteria.Recursion = options->recursion;
    criteria.SearchArchives = options->archives;
    criteria.IgnoreNameCase = options->ignoreNameCase;
    criteria.SkipHidden = options->skipHidden;
    criteria.OneFileSystem = options->oneFileSystem;
    criteria.SkipDirs = options->skipDirs;
    criteria.MinSize = options->minSize;
    criteria.MaxSize = options->maxSize;
    if (!applyDateOptions(*options, criteria, error)) {
        std::fprintf(stderr, "ferrit-find: %s\n", error.c_str());
        return ExitTrouble;
    }

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
#ifdef FERRIT_FIND_TEST_SEAMS
    installTestSeams();
#endif

    TerminalListener listener(!options->caseSensitive, options->nulTerminated ? '\0' : '\n',
                              options->sort);
    // In archives, a name that no file has may be a member's.
    if (const int error =
            criteria.SearchArchives
                ? 0
                : missingFilesArgument(options->files, {criteria.SearchRoot, criteria.SearchMask},
                                       criteria.Recursion))
        listener.notSearched(options->files, error);
    SearchCounters counters;
    std::int64_t milliseconds = 0;
    if (!criteria.SearchMask.empty()) {
        const std::int64_t start = systemclock::monotonicMilliseconds();
        SearchEngine engine(criteria, listener);
        engine.setThreads(options->threads != 0 ? options->threads
                                                : SearchEngine::defaultThreads());
        engine.setReading(options->systemCalls ? FileExaminer::Reading::SystemCalls
                                               : FileExaminer::Reading::Ring);
        engine.run();
        milliseconds = systemclock::monotonicMilliseconds() - start;
        counters = engine.counters();
        listener.writeSorted();
    }
    if (std::fflush(stdout) != 0) outputLost(errno);
    std::fprintf(stderr, "%s\n", summaryLine(counters, milliseconds / 1000).c_str());
    if (listener.anyTrouble()) return ExitTrouble;
    return counters.MatchCount > 0 ? ExitFound : ExitNothingFound;
}

}  // namespace
