#include "FileExaminer.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "ContentMatcher.h"
#include "DirEntry.h"
#include "DirectoryHandle.h"
#include "EntryDetails.h"
#include "EntryGone.h"
#include "FileReader.h"
#include "FileRing.h"
#include "Occurrence.h"

FileExaminer::FileExaminer(const SearchCriteria& criteria, const ContentMatcher& matcher,
                           std::size_t blockSize)
    : m_criteria(&criteria),
      m_matcher(&matcher),
      m_blockSize(std::max<std::size_t>(blockSize, 1)) {}

FileExaminer::FileExaminer(FileExaminer&&) noexcept = default;
FileExaminer::~FileExaminer() = default;

FileExaminer::Verdict FileExaminer::examine(const DirectoryHandle& directory, const DirEntry& entry,
                                            bool fold, const AbandonCheck& abandon,
                                            const LargeFileScan& large) {
    if (entry.Type != EntryType::Regular || !ring(directory))
        return examineByCalls(directory, entry, fold, abandon, large);
    std::optional<Verdict> verdict;
    examineMany(directory, {&entry, 1},
                {[fold] { return fold; }, abandon, large,
                 [&verdict](std::uint32_t, Verdict v, bool) { verdict = v; }});
    return verdict.value_or(Verdict::NotFound);
}

// The date and size filters: the stamp and size, read into `details`, settle
// the entry where they lie outside the bounds or cannot be had; none where
// they lie within. Nothing of the file is read for them.
std::optional<FileExaminer::Verdict> FileExaminer::outsideDates(const DirectoryHandle& directory,
                                                                const DirEntry& entry,
                                                                FileDetails& details) {
    const SearchCriteria& criteria = *m_criteria;
    // Gone between listing and now: nothing to compare, nothing to list.
    if (!entryDetails(directory.fd, entry, details))
        return errno == 0 || entryGone(errno) ? Verdict::NotFound : unreadable(errno);
    if (criteria.CheckAfterDT && details.Time < criteria.AfterDT) return Verdict::NotFound;
    if (criteria.CheckBeforeDT && details.Time >= criteria.BeforeDT) return Verdict::NotFound;
    // A size limit holds for regular files alone (a link's target's): a FIFO,
    // a device or a dangling link has no size to compare.
    if (criteria.sizeLimited() &&
        (!details.Regular || (criteria.MinSize >= 0 && details.Size < criteria.MinSize) ||
         (criteria.MaxSize >= 0 && details.Size > criteria.MaxSize)))
        return Verdict::NotFound;
    return std::nullopt;
}

// Where the process has run out of descriptors, the open is tried once more
// if the walk gave some back.
bool FileExaminer::open(FileReader& file, const DirectoryHandle& directory, const DirEntry& entry) {
    if (file.open(directory, entry)) return true;
    return file.openFailedForWantOfResources() && m_descriptorsWanted && m_descriptorsWanted() &&
           file.open(directory, entry);
}

// One that cannot be opened for want of descriptors or memory is a failure,
// what the search could not look at; one that cannot be opened otherwise is
// said, unless it is gone, was no regular file, or is smaller than the text
// (which is never opened: measured now, where `details` were not read).
FileExaminer::Verdict FileExaminer::unopened(const FileReader& file,
                                             const DirectoryHandle& directory,
                                             const DirEntry& entry, const FileDetails* details) {
    if (file.openFailedForWantOfResources()) return Verdict::Failed;
    const int error = file.openError();
    if (error == 0 || entryGone(error)) return Verdict::NotFound;
    const auto L = static_cast<std::int64_t>(m_criteria->SearchString.size());
    FileDetails measured;
    if (details)
        measured = *details;
    else if (!entryDetails(directory.fd, entry, measured))
        measured.Size = L;
    return measured.Size < L ? Verdict::NotFound : unreadable(error);
}

// The large-file hand-off: a file from LargeFileSize on goes to the
// LargeFileScan, where one is given; any other is read here.
bool FileExaminer::holdsText(const FileReader& file, bool fold, const AbandonCheck& abandon,
                             const LargeFileScan& large, int& readError) {
    return large && file.size() >= LargeFileSize
               ? large(file, fold, readError)
               : scanPart(file, 0, file.size(), fold, abandon, readError);
}

FileExaminer::Verdict FileExaminer::examineByCalls(const DirectoryHandle& directory,
                                                   const DirEntry& entry, bool fold,
                                                   const AbandonCheck& abandon,
                                                   const LargeFileScan& large) {
    const SearchCriteria& criteria = *m_criteria;
    // The stamp is read only when a bound is in force; the scan reuses it.
    FileDetails details;
    const bool detailsRead =
        criteria.CheckAfterDT || criteria.CheckBeforeDT || criteria.sizeLimited();
    if (detailsRead) {
        if (const std::optional<Verdict> settled = outsideDates(directory, entry, details))
            return *settled;
    }
    if (criteria.SearchString.empty()) return Verdict::Found;
    // A kernel file system makes its files' contents up as they are read
    // (/proc/kcore is as large as the address space): never scanned.
    if (directory.contentsMadeUp) return Verdict::NotFound;

    const auto L = static_cast<std::int64_t>(criteria.SearchString.size());
    // FIFOs, sockets and devices are never opened (the reader makes sure of
    // that also for entries that change meanwhile), and a file smaller than
    // the text is never read. A file is measured on the open file: a stat by
    // name first cost as much as the open itself, a sixth of a whole search.
    if (entry.Type == EntryType::Special || entry.Type == EntryType::Directory)
        return Verdict::NotFound;
    if (detailsRead && (!details.Regular || details.Size < L)) return Verdict::NotFound;
    try {
        FileReader file;
        if (!open(file, directory, entry))
            return unopened(file, directory, entry, detailsRead ? &details : nullptr);
        if (file.size() < L) return Verdict::NotFound;
        int readError = 0;
        const bool found = holdsText(file, fold, abandon, large, readError);
        // What was read before a read failed counts.
        if (found) return Verdict::Found;
        return readError != 0 ? unreadable(readError) : Verdict::NotFound;
    } catch (...) {
        // The file is closed by now, and the buffer is kept for the next one.
        return Verdict::Failed;
    }
}

// Files of one block at most are read on the ring (tests make blocks small
// to put occurrences across their boundaries).
std::int64_t FileExaminer::ringMost() const {
    return static_cast<std::int64_t>(std::min(m_blockSize, FileRing::SlotBytes));
}

bool FileExaminer::withinSizes(std::size_t size) const {
    const auto bytes = static_cast<std::int64_t>(size);
    const SearchCriteria& criteria = *m_criteria;
    return (criteria.MinSize < 0 || bytes >= criteria.MinSize) &&
           (criteria.MaxSize < 0 || bytes <= criteria.MaxSize);
}

FileExaminer::Verdict FileExaminer::unreadable(int error) {
    m_unreadableError = error;
    return Verdict::Unreadable;
}

// The part is read up to the first occurrence. Between two blocks the scan
// may be ended (Stop, Close): a file can be endless, or slow, to read.
bool FileExaminer::scanPart(const FileReader& file, std::int64_t offset, std::int64_t length,
                            bool fold, const AbandonCheck& abandon, int& readError) {
    Occurrence sink(abandon);
    // A read that fails says why in errno, which nothing after it touches.
    errno = 0;
    const BlockReader::End end =
        BlockReader(*m_matcher, fold, m_blockSize).read(file, offset, length, m_buffer, sink);
    if (end == BlockReader::End::ReadFailed && errno != 0) readError = errno;
    return end == BlockReader::End::SinkEnded;
}

// The ring serves a content search without a date bound (which takes a stat
// by name first) in a directory whose entries nobody else can change, on a
// file system that stores its files' contents on the machine. Under a size
// limit too, where a file the ring reads whole may pass it: a file read
// there is as large as its read found (takeOutcome()), one it leaves to the
// system calls is measured by them. Where every file that passes is larger
// than the ring reads, the system calls measure each before anything is
// read. A ring that failed is gone, and the system calls read from then on.
FileRing* FileExaminer::ring(const DirectoryHandle& directory) {
    const SearchCriteria& criteria = *m_criteria;
    if (m_reading != Reading::Ring || criteria.SearchString.empty() || criteria.CheckAfterDT ||
        criteria.CheckBeforeDT || criteria.MinSize > ringMost() || !directory.entriesSettled ||
        directory.contentsMadeUp || directory.opensMayWait)
        return nullptr;
    if (!m_ringTried) {
        m_ringTried = true;
        m_ring = FileRing::create();
    }
    if (m_ring && m_ring->broken()) m_ring.reset();
    return m_ring.get();
}

// The ring's files first; those it leaves to the system calls (and the
// entries that are not plain files) once the ring's are all reported, so that
// no finding waits on a file that is large, slow, or does not answer.
void FileExaminer::examineMany(const DirectoryHandle& directory, std::span<const DirEntry> entries,
                               const BatchCalls& calls) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    FileRing* const files = ring(directory);
    if (!files) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const bool f = calls.fold();
            calls.report(i, examineByCalls(directory, entries[i], f, calls.abandon, calls.large),
                         f);
        }
        return;
    }
    const bool ended = batchOnRing(*files, directory, entries, calls);
    settleUnsure(directory, calls.report);
    examineHandedOn(directory, entries, calls, ended);
    if (files->broken()) m_ring.reset();
}

// The ring batching: the regular files go onto the ring as it has room, the
// rest to m_handedOn. The scans' end (Close, Abort, the walk over) is asked
// before every wait: then the ring is given up, and what is left counts as
// searched and not found. True when the scans ended so.
bool FileExaminer::batchOnRing(FileRing& files, const DirectoryHandle& directory,
                               std::span<const DirEntry> entries, const BatchCalls& calls) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    const std::int64_t most = ringMost();
    m_folds.assign(count, false);
    m_examineFirst.assign(count, false);
    m_handedOn.clear();
    m_handedOn.reserve(count);
    m_foundUnsure.clear();
    const FileRing::Done done = [&](std::uint32_t i, const FileRing::Outcome& outcome) {
        takeOutcome(i, entries[i], outcome, calls.report);
    };
    bool ended = false;
    const auto wait = [&] {
        if (calls.abandon()) {
            ended = true;
            files.giveUp(done);
        } else {
            files.complete(done);
        }
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const DirEntry& entry = entries[i];
        m_folds[i] = calls.fold();
        // Links, entries of no known type, FIFOs and the like take the way
        // that examines them before opening anything.
        if (entry.Type != EntryType::Regular) {
            m_handedOn.push_back(i);
            continue;
        }
        while (!files.broken() && !files.hasRoom()) wait();
        if (files.broken())
            m_handedOn.push_back(i);
        else
            files.add(directory, entry.Name.c_str(), i, most);
    }
    while (!files.broken() && files.inFlight() > 0) wait();
    return ended;
}

// What the ring made of entry `i`: a verdict reported now, or the entry left
// for later (settleUnsure(), examineHandedOn()).
void FileExaminer::takeOutcome(std::uint32_t i, [[maybe_unused]] const DirEntry& entry,
                               const FileRing::Outcome& outcome, const Report& report) {
    const bool f = m_folds[i];
    switch (outcome.kind) {
        case FileRing::Outcome::Read: {
            m_readOnRing.add();
            Verdict verdict = Verdict::NotFound;
            try {
#ifdef FERRIT_TEST_SEAMS
                FileReader::checkFault(entry.Name);
#endif
                if (outcome.size >= m_criteria->SearchString.size() && withinSizes(outcome.size) &&
                    m_matcher->find(outcome.data, outcome.size, f) != ContentMatcher::npos)
                    verdict = Verdict::Found;
            } catch (...) {
                verdict = Verdict::Failed;
            }
            if (verdict == Verdict::Found && !outcome.regular) {
                m_foundUnsure.push_back(i);
                break;
            }
            report(i, verdict, f);
            break;
        }
        case FileRing::Outcome::NotRegular:
            report(i, Verdict::NotFound, f);
            break;
        case FileRing::Outcome::Examine:
            m_examineFirst[i] = true;
            m_handedOn.push_back(i);
            break;
        case FileRing::Outcome::ReadElsewhere:
            m_handedOn.push_back(i);
            break;
    }
}

// Found in a read that may have been a device's (the kernel could not
// refuse one at the open): where none of the directory's entries has
// changed since the listing, each name held the regular file listed
// when it was opened; elsewhere the system calls decide, on the file
// they open.
void FileExaminer::settleUnsure(const DirectoryHandle& directory, const Report& report) {
    if (m_foundUnsure.empty()) return;
    const bool unchanged = directoryUnchangedSince(directory.fd, directory.listed);
    for (const std::uint32_t i : m_foundUnsure) {
        if (unchanged)
            report(i, Verdict::Found, m_folds[i]);
        else
            m_handedOn.push_back(i);
    }
}

// What the ring left, in the batch's order; nothing more is read once the
// scans ended.
void FileExaminer::examineHandedOn(const DirectoryHandle& directory,
                                   std::span<const DirEntry> entries, const BatchCalls& calls,
                                   bool ended) {
    std::sort(m_handedOn.begin(), m_handedOn.end());
    for (const std::uint32_t i : m_handedOn) {
        // One that the ring's open found no regular file is examined as an
        // entry of unknown type is: nothing is opened but the regular file a
        // link may lead to.
        DirEntry unknown;
        if (m_examineFirst[i]) {
            unknown = entries[i];
            unknown.Type = EntryType::Unknown;
        }
        const DirEntry& entry = m_examineFirst[i] ? unknown : entries[i];
        calls.report(i,
                     ended
                         ? Verdict::NotFound
                         : examineByCalls(directory, entry, m_folds[i], calls.abandon, calls.large),
                     m_folds[i]);
    }
}
