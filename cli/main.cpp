// ferrit-find: the search window's search from a terminal, for scripts and
// for measuring. The same engine, the same splitting and folding.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLineOptions.h"
#include "DateOptions.h"
#include "DescriptorLimit.h"
#include "FileField.h"
#include "SearchEngine.h"
#include "SearchSink.h"
#include "SummaryLine.h"
#include "SystemClock.h"

namespace {

constexpr int ExitFound = 0;
constexpr int ExitNothingFound = 1;
constexpr int ExitUsage = 2;

class TerminalSink : public SearchSink {
public:
    TerminalSink(bool fold, char terminator) : m_fold(fold), m_terminator(terminator) {}

    bool enterDirectory() override { return false; }
    void lookingAt(const std::string&) override {}
    void matched(const std::string& path) override {
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc(m_terminator, stdout);
    }
    bool foldCase() override { return m_fold; }
    // The terminal's answer to the window's Abort/Ignore box: say it, go on.
    FailureAnswer scanFailed(const std::string& path) override {
        std::fflush(stdout);
        std::fprintf(stderr, "ferrit-find: An error occurred searching %s\n", path.c_str());
        return FailureAnswer::Ignore;
    }

private:
    bool m_fold;
    char m_terminator;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "ferrit-find: %s\nTry 'ferrit-find --help'.\n", message.c_str());
    return ExitUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window runs in the user's locale (Qt sets it); so does this, so that
    // a pattern's "?" or "[...]" reads a name the same way in both.
    std::setlocale(LC_ALL, "");
    descriptorlimit::raise();
    std::string error;
    const auto options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) return usageError(error);
    if (options->help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("ferrit-find %s\n", FERRIT_VERSION);
        return 0;
    }

    SearchCriteria criteria;
    FileField parts = splitFileField(options->files);
    criteria.SearchRoot = std::move(parts.root);
    criteria.SearchMask = std::move(parts.mask);
    criteria.SearchString = options->caseSensitive ? options->text : foldAsciiUpper(options->text);
    criteria.Recursion = options->recursion;
    if (!applyDateOptions(*options, criteria, error)) {
        std::fprintf(stderr, "ferrit-find: %s\n", error.c_str());
        return ExitUsage;
    }

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    TerminalSink sink(!options->caseSensitive, options->nulTerminated ? '\0' : '\n');
    SearchCounters counters;
    std::int64_t milliseconds = 0;
    if (!criteria.SearchMask.empty()) {
        const std::int64_t start = systemclock::monotonicMilliseconds();
        SearchEngine engine(criteria, sink);
        engine.setThreads(options->threads != 0 ? options->threads
                                                : SearchEngine::defaultThreads());
        engine.run();
        milliseconds = systemclock::monotonicMilliseconds() - start;
        counters = engine.counters();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", summaryLine(counters, milliseconds / 1000).c_str());
    return counters.MatchCount > 0 ? ExitFound : ExitNothingFound;
}
