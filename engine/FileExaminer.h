#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "BlockReader.h"
#include "FileRing.h"
#include "SearchCriteria.h"

class ContentMatcher;
class FileReader;
struct DirEntry;
struct DirectoryHandle;
struct FileDetails;

/// Decides whether one entry of a directory is a result: its stamp within the
/// date bounds in force, and its contents holding the text. One per thread:
/// it owns the read buffer; the criteria and the matcher are shared.
class FileExaminer {
public:
    /// Unreadable: the stamp or the contents the search needed could not be
    /// had (unreadableError() says why); Failed: see examine().
    enum class Verdict { NotFound, Found, Failed, Unreadable };

    FileExaminer(const SearchCriteria& criteria, const ContentMatcher& matcher,
                 std::size_t blockSize);
    FileExaminer(FileExaminer&&) noexcept;
    ~FileExaminer();

    /// Asked between two blocks of a file being read: true ends its scan,
    /// and it is no result.
    using AbandonCheck = std::function<bool()>;

    /// Scans a large file on several threads: given the open file, says
    /// whether it holds the text (or throws as a failed scan would); where it
    /// does not, `readError` is the errno of a read that failed, if one did.
    using LargeFileScan = std::function<bool(const FileReader& file, bool fold, int& readError)>;
    /// The size from which a file goes to the LargeFileScan, where one is given.
    /// Low enough that a directory of files of some MiB each (generated
    /// headers, libraries) is not read by one thread while the others wait.
    static constexpr std::int64_t LargeFileSize = 4 << 20;

    /// `fold`: a-z are folded. Failed: the scan failed (above all, no memory
    /// for the buffer); the file is closed by then.
    Verdict examine(const DirectoryHandle& directory, const DirEntry& entry, bool fold,
                    const AbandonCheck& abandon, const LargeFileScan& large = {});

    /// How the files are read: through an io_uring of this examiner's own
    /// wherever it can be had and serves (Ring, the default), or one at a
    /// time with system calls. Both give the same verdicts.
    enum class Reading { Ring, SystemCalls };
    void setReading(Reading reading) { m_reading = reading; }

    /// A verdict for entry `index` of a batch, made with `fold`.
    using Report = std::function<void(std::uint32_t index, Verdict verdict, bool fold)>;
    /// What a batch asks of its caller as it goes.
    struct BatchCalls {
        std::function<bool()> fold;  // asked as each file is started: a-z folded
        AbandonCheck abandon;
        LargeFileScan large;  // none: large files are read here too
        Report report;
    };
    /// Examines the `entries` of `directory`, several at once where the ring
    /// serves, and reports each one's verdict, in whatever order they come.
    void examineMany(const DirectoryHandle& directory, std::span<const DirEntry> entries,
                     const BatchCalls& calls);

    /// Asked when a file cannot be opened because the process has run out of
    /// descriptors: true when some were given back (the walk's idle
    /// directory handles), and the open is tried once more. A file that
    /// still cannot be opened for want of descriptors or memory is a failed
    /// scan, never passed over. None: no second try.
    using DescriptorsWanted = std::function<bool()>;
    void setDescriptorsWanted(DescriptorsWanted wanted) { m_descriptorsWanted = std::move(wanted); }

    /// Files read through the ring so far: for tests and measurements. May
    /// be asked by another thread while this one still reads (a worker let
    /// go of when the program ends).
    std::uint64_t readOnRing() const { return m_readOnRing.value(); }

    /// Why the last file given the verdict Unreadable could not be looked
    /// at (an errno value); read as that verdict is reported.
    int unreadableError() const { return m_unreadableError; }

    /// Whether the bytes from `offset` to `offset + length` of `file`, with
    /// the text's length less one before them, hold the text: the whole file,
    /// or one part of a large one. `abandon` is asked between blocks. Where a
    /// read fails first, `readError` is its errno (else it is left alone).
    bool scanPart(const FileReader& file, std::int64_t offset, std::int64_t length, bool fold,
                  const AbandonCheck& abandon, int& readError);

private:
    Verdict examineByCalls(const DirectoryHandle& directory, const DirEntry& entry, bool fold,
                           const AbandonCheck& abandon, const LargeFileScan& large);
    std::optional<Verdict> outsideDates(const DirectoryHandle& directory, const DirEntry& entry,
                                        FileDetails& details);
    bool open(FileReader& file, const DirectoryHandle& directory, const DirEntry& entry);
    Verdict unopened(const FileReader& file, const DirectoryHandle& directory,
                     const DirEntry& entry, const FileDetails* details);
    bool holdsText(const FileReader& file, bool fold, const AbandonCheck& abandon,
                   const LargeFileScan& large, int& readError);
    Verdict unreadable(int error);
    std::int64_t ringMost() const;
    bool withinSizes(std::size_t size) const;

    FileRing* ring(const DirectoryHandle& directory);
    bool batchOnRing(FileRing& files, const DirectoryHandle& directory,
                     std::span<const DirEntry> entries, const BatchCalls& calls);
    void takeOutcome(std::uint32_t i, const DirEntry& entry, const FileRing::Outcome& outcome,
                     const Report& report);
    void settleUnsure(const DirectoryHandle& directory, const Report& report);
    void examineHandedOn(const DirectoryHandle& directory, std::span<const DirEntry> entries,
                         const BatchCalls& calls, bool ended);

    const SearchCriteria* m_criteria;
    const ContentMatcher* m_matcher;
    std::size_t m_blockSize;
    BlockBuffer m_buffer;  // allocated at the first scan and reused
    Reading m_reading = Reading::Ring;
    // Made by the thread that first reads through it, which alone may use
    // it; none where io_uring cannot be had.
    std::unique_ptr<FileRing> m_ring;
    bool m_ringTried = false;
    // A count another thread may read at any time; moved with the examiner
    // before any thread uses it.
    class SharedCount {
    public:
        SharedCount() = default;
        SharedCount(SharedCount&& other) noexcept : m_count(other.value()) {}
        std::uint64_t value() const { return m_count.load(std::memory_order_relaxed); }
        void add() { m_count.fetch_add(1, std::memory_order_relaxed); }

    private:
        std::atomic<std::uint64_t> m_count{0};
    };
    SharedCount m_readOnRing;
    std::vector<bool> m_folds;                 // per entry of the batch being examined
    std::vector<bool> m_examineFirst;          // per entry: the ring's open found no regular file
    std::vector<std::uint32_t> m_foundUnsure;  // found in what may have been a device's read
    std::vector<std::uint32_t> m_handedOn;     // entries of the batch left to the system calls
    DescriptorsWanted m_descriptorsWanted;
    int m_unreadableError = 0;
};
