#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "FileExaminer.h"
#include "RecordingListener.h"
#include "SearchEngine.h"

// The results below `root` of one search read as `reading` says, on
// `threads` threads, letter case significant; files read on a ring are
// added to `onRing`.
inline std::string searchReading(const std::string& root, const std::string& text, unsigned threads,
                                 FileExaminer::Reading reading, std::uint64_t& onRing) {
    SearchCriteria criteria;
    criteria.SearchRoot = root;
    criteria.SearchMask = std::string("*");  // assigned from a literal, GCC 12 warns wrongly
    criteria.SearchString = text;
    RecordingListener sink;
    sink.fold = false;
    SearchEngine engine(criteria, sink);
    engine.setThreads(threads);
    engine.setReading(reading);
    engine.run();
    onRing += engine.readOnRing();
    return sink.resultText(root);
}

/// The ways a search reads files: eight threads through the ring and
/// through system calls, and one thread.
struct ReadingWay {
    const char* name;
    unsigned threads;
    FileExaminer::Reading reading;
};
inline const std::array<ReadingWay, 3>& readingWays() {
    static const std::array<ReadingWay, 3> ways = {
        ReadingWay{"ring", 8, FileExaminer::Reading::Ring},
        ReadingWay{"system calls", 8, FileExaminer::Reading::SystemCalls},
        ReadingWay{"one thread", 1, FileExaminer::Reading::Ring}};
    return ways;
}

// What `runs` searches give read each way (eight threads through the ring
// and through system calls, and one thread), every different outcome of a
// way listed.
inline std::string searchEachWay(const std::string& root, const std::string& text, int runs,
                                 std::uint64_t& onRing) {
    std::string all;
    for (const ReadingWay& way : readingWays()) {
        std::set<std::string> outcomes;
        for (int run = 0; run < runs; ++run)
            outcomes.insert(searchReading(root, text, way.threads, way.reading, onRing));
        all += std::string(way.name) + ":\n";
        for (const std::string& outcome : outcomes) all += outcome + "--\n";
    }
    return all;
}

// The same text for every way, as searchEachWay() gives it.
inline std::string eachWay(const std::string& results) {
    std::string all;
    for (const char* way : {"ring", "system calls", "one thread"})
        all += std::string(way) + ":\n" + results + "--\n";
    return all;
}
