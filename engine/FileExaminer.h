#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "SearchCriteria.h"

class ContentMatcher;
class FileReader;
struct DirEntry;
struct DirectoryHandle;

/// Decides whether one entry of a directory is a result: its stamp within the
/// date bounds in force, and its contents holding the text. One per thread:
/// it owns the read buffer; the criteria and the matcher are shared.
class FileExaminer {
public:
    enum class Verdict { NotFound, Found, Failed };

    FileExaminer(const SearchCriteria& criteria, const ContentMatcher& matcher,
                 std::size_t blockSize);
    FileExaminer(FileExaminer&&) noexcept;
    ~FileExaminer();

    /// Asked between two blocks of a file being read: true ends its scan,
    /// and it is no result.
    using StopCheck = std::function<bool()>;

    /// Scans a large file on several threads: given the open file, says
    /// whether it holds the text (or throws as a failed scan would).
    using LargeFileScan = std::function<bool(const FileReader& file, bool fold)>;
    /// The size from which a file goes to the LargeFileScan, where one is given.
    static constexpr std::int64_t LargeFileSize = 32 << 20;

    /// `fold`: a-z are folded. Failed: the scan failed (above all, no memory
    /// for the buffer); the file is closed by then.
    Verdict examine(const DirectoryHandle& directory, const DirEntry& entry, bool fold,
                    const StopCheck& stop, const LargeFileScan& large = {});

    /// Whether the bytes from `offset` to `offset + length` of `file`, with
    /// the text's length less one before them, hold the text: the whole file,
    /// or one part of a large one. `stop` is asked between blocks.
    bool scanPart(const FileReader& file, std::int64_t offset, std::int64_t length, bool fold,
                  const StopCheck& stop);

private:
    unsigned char* buffer(std::size_t front);

    const SearchCriteria* m_criteria;
    const ContentMatcher* m_matcher;
    std::size_t m_blockSize;
    // One block plus the overlap, allocated at the first scan and reused.
    struct AlignedDelete {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char[], AlignedDelete> m_buffer;
};
