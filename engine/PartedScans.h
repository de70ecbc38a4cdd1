#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class FileExaminer;
class FileReader;

/// Large files read in parts, by the worker that opened one and every other
/// worker free for a part meanwhile: one file would otherwise hold the walk
/// for as long as one thread takes to read it. The file stays open, by its
/// opener, until all its parts are done.
class PartedScans {
public:
    static constexpr std::int64_t PartSize = 2 << 20;

    struct Scan;

    /// `wake(n)` wakes n idle workers; called with the walk's mutex held.
    /// `closing` ends every part between two blocks (the program is ending).
    PartedScans(std::function<void(std::size_t)> wake, const std::atomic<bool>& closing)
        : m_wake(std::move(wake)), m_closing(closing) {}

    /// By the opener, without the walk's mutex (which it takes itself
    /// through `lock`): offers the file's parts, reads parts itself until
    /// none is left, and waits for those the others took. Throws as a failed
    /// scan would when a part failed. Where the text is not found and a
    /// part's read failed, `readError` is its errno.
    template <typename Mutex>
    bool scan(const FileReader& file, bool fold, FileExaminer& examiner, Mutex& mutex,
              int& readError) {
        std::shared_ptr<Scan> offered = offer(file, fold);
        {
            std::lock_guard<Mutex> lock(mutex);
            publish(offered);
        }
        return finish(*offered, examiner, readError);
    }

    /// With the walk's mutex held: a scan with a part left, which a worker
    /// free for a task reads parts of (read()); null when there is none.
    std::shared_ptr<Scan> take();
    /// Without the mutex: reads parts of `scan` until none is left.
    void read(Scan& scan, FileExaminer& examiner) const;
    void clear() { m_open.clear(); }

private:
    std::shared_ptr<Scan> offer(const FileReader& file, bool fold) const;
    void publish(const std::shared_ptr<Scan>& scan);
    bool finish(Scan& scan, FileExaminer& examiner, int& readError) const;

    std::function<void(std::size_t)> m_wake;
    const std::atomic<bool>& m_closing;
    std::vector<std::shared_ptr<Scan>> m_open;  // with parts left; guarded by the walk's mutex
};
