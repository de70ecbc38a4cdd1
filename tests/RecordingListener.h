#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SearchListener.h"

/// A sink that records what a search reports.
class RecordingListener : public SearchListener {
public:
    std::vector<std::string> results;
    std::vector<std::string> lookedAt;
    std::vector<std::string> failures;
    /// notSearched() as "PATH: errno", cannotGoOn() as "PATH: memory" or "PATH: threads".
    std::vector<std::string> notSearchedReports;
    std::vector<std::string> cutShort;
    int directoriesEntered = 0;
    bool fold = true;
    FailureAnswer answer = FailureAnswer::Ignore;
    /// Asked on every directory entry (after counting it); true stops the search.
    std::function<bool(int entered)> stopWhen;

    bool enterDirectory() override {
        ++directoriesEntered;
        return stopWhen && stopWhen(directoriesEntered);
    }
    void lookingAt(const std::string& path) override { lookedAt.push_back(path); }
    void matched(const std::string& path) override { results.push_back(path); }
    bool foldCase() override { return fold; }
    FailureAnswer scanFailed(const std::string& path) override {
        failures.push_back(path);
        return answer;
    }
    void notSearched(const std::string& path, int error) override {
        notSearchedReports.push_back(path + ": " + std::to_string(error));
    }
    void cannotGoOn(const std::string& path, Shortage why) override {
        cutShort.push_back(path + (why == Shortage::Memory ? ": memory" : ": threads"));
    }

    /// The results as one text, a line each, relative to `root` where they start with it.
    std::string resultText(const std::string& root = std::string()) const {
        std::string text;
        for (const std::string& r : results) {
            text += r.compare(0, root.size(), root) == 0 ? r.substr(root.size()) : r;
            text += '\n';
        }
        return text;
    }
};
