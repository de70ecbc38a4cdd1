#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "FileReader.h"

/// Slows down every read of the files whose name holds `marker` (through the
/// reader's seam), and counts them, while this lives.
class SlowReads {
public:
    SlowReads(const std::string& marker, std::chrono::milliseconds delay) {
        FileReader::setFaultHook([this, marker, delay](std::string_view name) {
            if (name.find(marker) == std::string_view::npos) return;
            ++m_reads;
            std::this_thread::sleep_for(delay);
        });
    }
    ~SlowReads() { FileReader::setFaultHook({}); }
    int reads() const { return m_reads; }

private:
    std::atomic<int> m_reads = 0;
};
