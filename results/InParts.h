#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

/// Runs `work(first, last)` over [0, count) in parts of 16,384 rows at least,
/// on up to eight threads, the calling one among them: each row is a look-up
/// of the system's (a file's facts), and such look-ups run side by side. A
/// part whose thread cannot be had is run on the calling thread. Returns
/// once every part is done.
template <class Work>
void inParts(std::size_t count, const Work& work) {
    constexpr std::size_t MinRowsPerPart = 16'384;
    constexpr std::size_t MostThreads = 8;
    const std::size_t parts = std::clamp<std::size_t>(count / MinRowsPerPart, 1, MostThreads);
    const auto bound = [&](std::size_t p) { return count * p / parts; };
    std::vector<std::thread> helpers;
    for (std::size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back([&, p] { work(bound(p), bound(p + 1)); });
        } catch (...) {
            work(bound(p), bound(p + 1));  // no thread to be had: here
        }
    }
    work(0, bound(1));
    for (std::thread& helper : helpers) helper.join();
}
