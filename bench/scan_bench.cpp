// Scan rates. Without arguments: the content matcher over 256 MiB of
// text-like bytes held in memory, for needles that are absent (so the whole
// buffer is scanned), against memchr over the same buffer. With a file name:
// the engine's scan of that file against reading it in 128 KiB blocks, as
// cat does, both from a warm page cache.
//
//   scan_bench [NEEDLE...]        in-memory matcher rates, with more needles
//   scan_bench --file FILE [TEXT] one file (TEXT defaults to one it does not hold)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ContentMatcher.h"
#include "FileField.h"
#include "SearchEngine.h"
#include "SearchListener.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `runs` timings of `work`, in seconds.
double bestSeconds(int runs, const std::function<void()>& work) {
    // The start value lies far above a real timing, so the first run replaces it. With runs at 0
    // it would be returned as it is, and a rate made from it would be close to zero.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        // The minimum is kept rather than the mean, since other load on the machine can only
        // lengthen a run.
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Decimal gigabytes, although the buffers are sized in binary units: 256 MiB is 268,435,456 bytes,
// so a pass of 0.01 s counts as 26.8 GB/s.
double gbPerSecond(std::size_t bytes, double seconds) { return double(bytes) / seconds / 1e9; }

// Words of prose and source code, blanks and line ends, some capitals and
// punctuation: a byte mix like the files people search.
std::vector<unsigned char> textLikeBytes(std::size_t size) {
    // Some default needles in inMemory() are near misses of these entries: "for (int i = 0;"
    // shares nine characters with "for (int j". A word added here can make such a needle occur,
    // and it is then skipped instead of measured.
    static const char* const words[] = {"the",       "of",          "and",
                                        "to",        "in",          "is",
                                        "that",      "for",         "it",
                                        "as",        "with",        "was",
                                        "on",        "be",          "at",
                                        "by",        "this",        "had",
                                        "not",       "are",         "but",
                                        "from",      "or",          "have",
                                        "an",        "they",        "which",
                                        "one",       "you",         "were",
                                        "her",       "all",         "she",
                                        "there",     "would",       "their",
                                        "we",        "him",         "been",
                                        "has",       "when",        "who",
                                        "will",      "more",        "no",
                                        "if",        "out",         "so",
                                        "said",      "what",        "up",
                                        "its",       "about",       "into",
                                        "than",      "them",        "can",
                                        "only",      "other",       "new",
                                        "some",      "could",       "time",
                                        "these",     "two",         "may",
                                        "then",      "do",          "first",
                                        "any",       "int",         "return",
                                        "const",     "std::string", "if (",
                                        "else",      "{",           "}",
                                        "();",       "= 0;",        "for (int i = 0;",
                                        "++i)",      "nullptr",     "#include",
                                        "<vector>",  "auto",        "void",
                                        "The",       "This",        "It",
                                        "In",        "A",           "Linux",
                                        "Qt",        "2024",        "42",
                                        "0x7f",      "//",          "/*",
                                        "*/",        "search",      "file",
                                        "directory", "window",      "result",
                                        "pattern",   "block",       "buffer"};
    const std::size_t count = sizeof words / sizeof words[0];
    // The fixed seed yields the same byte sequence on every run, so rates from different runs are
    // taken over equal data. Changing the word list or the order of the draws changes the buffer.
    std::mt19937 random(7);
    std::vector<unsigned char> out;
    // The last round starts below size and adds at most 17 bytes: the longest word has 15, then a
    // stop or comma and a line end. The 64 spare bytes therefore rule out a reallocation.
    out.reserve(size + 64);
    std::size_t lineLength = 0;
    while (out.size() < size) {
        const char* w = words[random() % count];
        out.insert(out.end(), w, w + std::strlen(w));
        // The 1 stands for the blank after the word.
        lineLength += std::strlen(w) + 1;
        // The word that passes the limit still belongs to the line: at 70, adding "pattern" gives
        // 78, and the line ends there. Punctuation follows the word directly and the next line
        // starts with a word, so two blanks never meet and a comma is always followed by a line
        // end.
        if (lineLength > 72) {
            out.push_back(random() % 4 == 0 ? '.' : ',');
            out.push_back('\n');
            lineLength = 0;
        } else {
            out.push_back(' ');
        }
    }
    // Cuts the overshoot, which may split the last word, so that callers get exactly the size they
    // asked for.
    out.resize(size);
    return out;
}

const char* kernelName(ContentMatcher::Kernel k) {
    switch (k) {
        case ContentMatcher::Kernel::Portable:
            return "portable";
        case ContentMatcher::Kernel::Sse2:
            return "sse2";
        case ContentMatcher::Kernel::Avx2:
            return "avx2";
    }
    // Reached only for a value outside the enumerators listed above.
    return "?";
}

// A rate over `bytes` bytes at `p`: 256 MiB once (from memory), or one 8 MiB
// block many times over (from the cache, as a block is scanned right after
// it was read).
struct Region {
    const char* name;
    // Length of one pass, counted from the start of the buffer.
    std::size_t bytes;
    // Passes within one timed run. Both regions come to 256 MiB per run (32 x 8 MiB), which keeps
    // the short block's timing well above the clock's resolution.
    int repeats;
};

// The scan callback receives only a length; the caller's lambda holds the pointer. One timing
// spans all repeats, so the byte count is multiplied by them too.
double rateOver(const Region& r, int runs, const std::function<void(std::size_t)>& scan) {
    const double secs = bestSeconds(runs, [&] {
        for (int i = 0; i < r.repeats; ++i) scan(r.bytes);
    });
    return gbPerSecond(r.bytes * std::size_t(r.repeats), secs);
}

int inMemory(int argc, char** argv) {
    constexpr std::size_t Size = std::size_t(256) << 20;
    constexpr int Runs = 5;
    const Region regions[2] = {{"256 MiB", Size, 1},
                               {"8 MiB x32", SearchEngine::DefaultBlockSize, 32}};
    const std::vector<unsigned char> data = textLikeBytes(Size);
    const unsigned char* p = data.data();
    // Each scan adds its result here. Without the volatile write the compiler could drop a memchr
    // call whose result nobody uses, and the loop would time nothing.
    volatile std::size_t sink = 0;

    std::printf("text-like bytes in memory, best of %d runs, GB/s\n\n", Runs);
    // Kept beyond the printing, because the needle table below divides by these rates, region by
    // region.
    double memchrRate[2];
    std::printf("%-38s", "memchr, absent byte");
    for (int r = 0; r < 2; ++r) {
        memchrRate[r] = rateOver(regions[r], Runs, [&](std::size_t n) {
            // The generated text holds no 0x01 byte, so memchr has to go through all n bytes.
            sink = sink + (std::memchr(p, 0x01, n) != nullptr);
        });
        std::printf("  %s %6.2f", regions[r].name, memchrRate[r]);
    }
    // The plain way: memchr on the first byte, then compare.
    const std::string blankFirst = " the quixotic";
    std::printf("\n%-38s", "memchr on first byte of \" the quixotic\"");
    for (int r = 0; r < 2; ++r) {
        const double rate = rateOver(regions[r], Runs, [&](std::size_t n) {
            const unsigned char* at = p;
            // One past the last place where the needle still fits. The needle has 13 bytes, so
            // this is p + n - 12, and a memcmp at the last candidate ends exactly at the buffer's
            // end.
            const unsigned char* end = p + n - blankFirst.size() + 1;
            while ((at = static_cast<const unsigned char*>(
                        std::memchr(at, blankFirst[0], std::size_t(end - at)))) != nullptr) {
                if (std::memcmp(at, blankFirst.data(), blankFirst.size()) == 0) break;
                // May bring the pointer up to end but not beyond it. The next memchr then gets
                // length 0 and returns null, which ends the loop.
                ++at;
            }
            sink = sink + (at != nullptr);
        });
        std::printf("  %s %6.2f", regions[r].name, rate);
    }
    std::printf("\n\n%-18s %-4s %-9s %9s %8s %9s %8s\n", "needle (absent)", "fold", "kernel",
                "256 MiB", "/memchr", "8 MiB", "/memchr");

    // Chosen to be absent while their parts are common: ", the" fails because a comma is followed
    // by a line end, and "  " because words are parted by a single blank.
    std::vector<std::string> needles = {" the quixotic",   " thq",  "Zebra#42",
                                        "ferrit",          "q",     "for (int j",
                                        "return nullptr;", ", the", "  "};
    for (int i = 1; i < argc; ++i) needles.emplace_back(argv[i]);
    // One minimum for each region. They stay at 1e30 if every needle is skipped.
    double worstRatio[2] = {1e30, 1e30};
    for (const std::string& needle : needles) {
        for (const bool fold : {false, true}) {
            // With folding on, the needle is put in capitals before the matcher is built, and the
            // same flag goes to each search call.
            const std::string text = fold ? foldAsciiUpper(needle) : needle;
            const ContentMatcher matcher(text);
            // A needle that occurs would end the scan early, while the rate would still count the
            // whole buffer. Without folding "q" is absent, but its folded form "Q" stands in "Qt".
            if (matcher.find(p, Size, fold) != ContentMatcher::npos) {
                std::printf("\"%s\" occurs in the buffer; skipped\n", text.c_str());
                continue;
            }
            for (auto k : {ContentMatcher::Kernel::Avx2, ContentMatcher::Kernel::Sse2,
                           ContentMatcher::Kernel::Portable}) {
                // A kernel this machine cannot run is left out of the table.
                if (!ContentMatcher::available(k)) continue;
                const bool used = k == ContentMatcher::best();
                std::printf("%-18s %-4s %-9s", ("\"" + text + "\"").c_str(), fold ? "on" : "off",
                            kernelName(k));
                for (int r = 0; r < 2; ++r) {
                    const double rate = rateOver(regions[r], Runs, [&](std::size_t n) {
                        sink = sink + matcher.findWith(k, p, n, fold);
                    });
                    // Only the kernel the matcher would choose itself counts towards the summary;
                    // the others are printed for comparison. A rate of 14 against 20 for memchr
                    // gives 0.70.
                    if (used) worstRatio[r] = std::min(worstRatio[r], rate / memchrRate[r]);
                    std::printf(" %9.2f %8.2f", rate, rate / memchrRate[r]);
                }
                std::printf("%s\n", used ? "  (used)" : "");
            }
        }
    }
    std::printf(
        "\nslowest needle with the kernel in use: %.2f x memchr over 256 MiB, %.2f x over 8 MiB"
        " (target 0.70)\n",
        worstRatio[0], worstRatio[1]);
    return 0;
}

// Answers the engine without any output, so that printing does not enter the timing. The match
// count adds up over all runs with the same sink, so it tells whether something was found, not how
// often in one run.
class QuietSink : public SearchListener {
public:
    bool enterDirectory() override { return false; }
    void lookingAt(const std::string&) override {}
    void matched(const std::string&) override { ++matches; }
    bool foldCase() override { return fold; }
    FailureAnswer scanFailed(const std::string&) override { return FailureAnswer::Ignore; }
    void cannotGoOn(const std::string&, Shortage) override {}
    int matches = 0;
    bool fold = false;
};

int oneFile(const std::string& path, const std::string& text) {
    // Opened at the end, so that tellg() below gives the file's size.
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    if (!probe) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    const auto size = static_cast<std::size_t>(probe.tellg());
    constexpr int Runs = 5;

    // Page-aligned, as cat's buffer is: a read lands slower at some offsets.
    constexpr std::size_t Block = 128 * 1024;
    // Memory from the aligned form of new has to go back through the delete that takes the same
    // alignment, as it does below.
    auto* block = static_cast<char*>(::operator new[](Block, std::align_val_t(4096)));
    const double copySecs = bestSeconds(Runs, [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // Turns off stdio's own buffer, which would add a second copy or split the reads. It has
        // to come before the first read.
        std::setvbuf(f, nullptr, _IONBF, 0);
        // A short read ends the loop: 300 KiB arrives as 128, 128 and 44. A file that is an exact
        // multiple of the block takes one more read, which returns 0.
        while (std::fread(block, 1, Block, f) == Block) {
        }
        std::fclose(f);
    });
    ::operator delete[](block, std::align_val_t(4096));
    std::printf("%s: %zu bytes, best of %d runs (run once before to warm the cache)\n",
                path.c_str(), size, Runs);
    std::printf("%-30s %8.2f GB/s\n", "read in 128 KiB blocks", gbPerSecond(size, copySecs));

    const std::size_t slash = path.rfind('/');
    SearchCriteria criteria;
    // The root keeps its slash: "/src/a.txt" becomes "/src/" and "a.txt". A bare name leaves the
    // root empty and goes whole into the mask.
    criteria.SearchRoot = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    criteria.SearchMask = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const bool fold : {false, true}) {
        criteria.SearchString = fold ? foldAsciiUpper(text) : text;
        // A new sink for each setting, so that "(found)" speaks of this setting alone.
        QuietSink sink;
        sink.fold = fold;
        const double secs = bestSeconds(Runs, [&] {
            // The engine is built anew for each run, so its set-up and tear-down are part of the
            // time, as opening and closing the file are in the copy.
            SearchEngine engine(criteria, sink);
            engine.run();
        });
        // The ratio divides times, not rates: a copy of 0.10 s against a scan of 0.125 s prints
        // 0.80, and above 1 the scan is the faster.
        std::printf("scan for \"%s\", fold %-3s %8.2f GB/s  %.2f x the copy%s\n",
                    criteria.SearchString.c_str(), fold ? "on" : "off", gbPerSecond(size, secs),
                    copySecs / secs, sink.matches > 0 ? "  (found)" : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef NDEBUG
    std::printf("note: not a Release build; the figures mean little\n");
#endif
    // The option counts only when a file name follows it; other arguments go to inMemory() as
    // extra needles.
    if (argc >= 3 && std::string(argv[1]) == "--file")
        return oneFile(argv[2], argc >= 4 ? argv[3] : " the quixotic");
    return inMemory(argc, argv);
}
