/*
 * Searches one open file in 2 MiB parts that several threads claim from a shared atomic counter.
 * The opener publishes the scan, reads parts through the same loop as the workers that take()
 * hands it to, then waits until every part is counted done. A hit or an exception in one part is
 * flagged in the shared scan and makes the others end early.
 */
#include "PartedScans.h"

#include <algorithm>
#include <stdexcept>

#include "FileExaminer.h"
#include "FileReader.h"

struct PartedScans::Scan {
    const FileReader* file = nullptr;  // the opener's
    bool fold = false;
    std::int64_t size = 0;
    std::uint32_t parts = 0;
    std::atomic<std::uint32_t> next{0};  // the next part to be taken
    std::atomic<std::uint32_t> done{0};
    std::atomic<bool> found{false};
    std::atomic<bool> failed{false};
    std::atomic<int> readError{0};  // of the first part whose read failed
    std::mutex doneMutex;
    std::condition_variable allDone;
};

std::shared_ptr<PartedScans::Scan> PartedScans::offer(const FileReader& file, bool fold) const {
    auto scan = std::make_shared<Scan>();
    scan->file = &file;
    scan->fold = fold;
    scan->size = file.size();
    // Rounds up: 5 MiB gives 3 parts, the last 1 MiB long.
    scan->parts = static_cast<std::uint32_t>((scan->size + PartSize - 1) / PartSize);
    return scan;
}

void PartedScans::publish(const std::shared_ptr<Scan>& scan) {
    m_open.push_back(scan);
    // One fewer than the parts, as the opener reads too.
    m_wake(scan->parts - 1);
}

bool PartedScans::finish(Scan& scan, FileExaminer& examiner, int& readError) const {
    read(scan, examiner);
    std::unique_lock<std::mutex> wait(scan.doneMutex);
    scan.allDone.wait(wait, [&scan] { return scan.done.load() == scan.parts; });
    // A failure outranks a hit in another part, and a hit outranks a read error.
    if (scan.failed.load()) throw std::runtime_error("a part of the file could not be scanned");
    if (scan.found.load()) return true;
    if (const int error = scan.readError.load(); error != 0) readError = error;
    return false;
}

std::shared_ptr<PartedScans::Scan> PartedScans::take() {
    while (!m_open.empty()) {
        std::shared_ptr<Scan>& scan = m_open.front();
        // The scan stays listed so that more workers can join it.
        if (scan->next.load() < scan->parts) return scan;
        m_open.erase(m_open.begin());
    }
    return nullptr;
}

void PartedScans::read(Scan& scan, FileExaminer& examiner) const {
    const FileExaminer::AbandonCheck abandon = [this, &scan] {
        return m_closing.load(std::memory_order_relaxed) || scan.found.load() || scan.failed.load();
    };
    for (;;) {
        // A latecomer gets a number past the end and leaves without touching the file, which its
        // opener may have closed by then.
        const std::uint32_t part = scan.next.fetch_add(1);
        if (part >= scan.parts) return;
        // A part skipped here is still counted below, or finish() would wait forever.
        if (!abandon()) {
            const std::int64_t offset = std::int64_t(part) * PartSize;
            try {
                int readError = 0;
                if (examiner.scanPart(*scan.file, offset, std::min(PartSize, scan.size - offset),
                                      scan.fold, abandon, readError))
                    scan.found = true;
                int none = 0;
                if (readError != 0) scan.readError.compare_exchange_strong(none, readError);
            } catch (...) {
                scan.failed = true;
            }
        }
        if (scan.done.fetch_add(1) + 1 == scan.parts) {
            // Without the mutex, the notification could fall between the waiter's test of the
            // count and its sleep, and be lost.
            std::lock_guard<std::mutex> lock(scan.doneMutex);
            scan.allDone.notify_all();
        }
    }
}
