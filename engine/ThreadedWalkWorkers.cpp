// The threaded walk's workers: each takes a task (a listing, a piece of a
// directory's files, a part of a large file), does it without the mutex, and
// publishes what it made.

#include "ThreadedWalkWorkers.h"

#include <cerrno>
#include <new>
#include <utility>

#include "DirectorySearch.h"
#include "EntryGone.h"
#include "FileAttributes.h"
#include "FileReader.h"
#include "NamePattern.h"
#include "ResourceShortage.h"

namespace {

Finding asFinding(FileExaminer::Verdict verdict) {
    switch (verdict) {
        case FileExaminer::Verdict::Found:
            return Finding::Found;
        case FileExaminer::Verdict::Failed:
            return Finding::Failed;
        case FileExaminer::Verdict::Unreadable:
            return Finding::Unreadable;
        case FileExaminer::Verdict::NotFound:
            break;
    }
    return Finding::NotFound;
}

/// The verdict `examiner` just gave, as a file's finding is stored.
std::uint16_t storedVerdict(FileExaminer::Verdict verdict, bool fold,
                            const FileExaminer& examiner) {
    const bool unreadable = verdict == FileExaminer::Verdict::Unreadable;
    return storedValue(asFinding(verdict), fold, unreadable ? examiner.unreadableError() : 0);
}

}  // namespace

ThreadedWalkWorkers::ThreadedWalkWorkers(ThreadedWalkShared& shared, std::size_t blockSize,
                                         FileExaminer::Reading reading)
    : m_shared(shared) {
    for (unsigned i = 0; i < shared.threads; ++i) {
        m_examiners.emplace_back(shared.criteria, shared.matcher, blockSize);
        m_examiners.back().setReading(reading);
        m_examiners.back().setDescriptorsWanted([this] { return giveBackHandles(); });
    }
    if (shared.criteria.SearchArchives)
        for (unsigned i = 0; i < shared.threads; ++i)
            m_archives.emplace_back(shared.criteria, shared.matcher, blockSize);
}

std::uint64_t ThreadedWalkWorkers::readOnRing() const {
    std::uint64_t files = 0;
    for (const FileExaminer& examiner : m_examiners) files += examiner.readOnRing();
    return files;
}

// Each task costs the mutex twice: to take it, and to hand its results
// over together with taking the next one.
void ThreadedWalkWorkers::work(unsigned worker) {
    std::unique_lock<AdaptiveMutex> lock(m_shared.mutex);
    for (;;) {
        // A finding made again first, then parts of a large file: the caller
        // waits for the one, the file is being waited for.
        std::shared_ptr<PartedScans::Scan> parts;
        WalkTasks::Task task;
        bool rechecking = false;
        while (!m_shared.stopping.load() &&
               (m_shared.held ||
                (!(rechecking = !m_shared.rechecks.empty()) &&
                 !(parts = m_shared.partedScans.take()) && !m_shared.tasks.take(task)))) {
            ++m_shared.idleWorkers;
            m_shared.workReady.wait(lock);
            --m_shared.idleWorkers;
        }
        if (m_shared.stopping.load()) return;
        std::vector<OpenDirectory> toClose = m_shared.handles.closeLater();
        if (rechecking) {
            const ThreadedWalkShared::Recheck wanted = m_shared.rechecks.back();
            m_shared.rechecks.pop_back();
            WalkNode& node = *wanted.node;
            const OpenDirectory* directory = m_shared.handles.acquire(node);
            const bool fellShort = !directory && m_shared.handles.acquireFellShort();
            lock.unlock();
            toClose.clear();
            recheck(wanted, directory, fellShort, worker);
            lock.lock();
            if (directory) m_shared.handles.release(node);
            m_shared.handles.closeIfIdle(node);
            if (m_shared.awaited.load() == &node) m_shared.findingsReady.notify_one();
            continue;
        }
        if (parts) {
            lock.unlock();
            toClose.clear();
            m_shared.partedScans.read(*parts, m_examiners[worker]);
            lock.lock();
            continue;
        }
        WalkNode& node = *task.node;
        if (task.count == 0) {
            const OpenDirectory* parent =
                node.parent ? m_shared.handles.acquire(*node.parent) : nullptr;
            const bool parentFellShort =
                node.parent && !parent && m_shared.handles.acquireFellShort();
            const int parentError = node.parent && !parent ? m_shared.handles.acquireError() : 0;
            lock.unlock();
            toClose.clear();
            Listing listing = list(node, parent, parentFellShort, parentError);
            lock.lock();
            install(node, parent, std::move(listing));
        } else {
            ++node.users;
            lock.unlock();
            toClose.clear();
            examine(node, task.first, task.count, worker);
            lock.lock();
            --node.piecesLeft;
            m_shared.handles.release(node);
            m_shared.handles.closeIfIdle(node);
            if (m_shared.awaited.load() == &node) m_shared.findingsReady.notify_one();
        }
    }
}

void ThreadedWalkWorkers::leave(unsigned worker) {
    std::lock_guard<std::mutex> lock(m_shared.leftMutex);
    m_shared.left[worker] = true;
    m_shared.workerLeft.notify_all();
}

// The process has run out of descriptors: the handles no task uses are
// given up, and opened again when needed. True when any was.
bool ThreadedWalkWorkers::giveBackHandles() {
    std::vector<OpenDirectory> toClose;  // closed once the mutex is let go
    std::lock_guard<AdaptiveMutex> lock(m_shared.mutex);
    const bool any = m_shared.handles.giveUpIdle();
    toClose = m_shared.handles.closeLater();
    return any;
}

// The directory, relative to its parent (the first one by its path, with
// the process's descriptor directory, which its files are opened through).
// Descriptors that ran out are looked for among the walk's own handles once;
// `fellShort` tells when they or memory were wanting all the same, `error`
// why it could not be opened (errno).
OpenDirectory ThreadedWalkWorkers::open(WalkNode& node, const OpenDirectory* parent,
                                        bool& fellShort, int& error) {
    const auto once = [&] {
        errno = 0;
        if (node.parent) return OpenDirectory::child(*parent, node.entry.Name, node.entry.Identity);
        if (!m_processHandles.valid()) {
            m_processHandles = ProcessHandles::open();
            if (!m_processHandles.valid() && resourcesShort(errno)) return OpenDirectory();
        }
        return OpenDirectory::root(node.path);
    };
    OpenDirectory directory = once();
    error = directory.valid() ? 0 : errno;
    fellShort = !directory.valid() && resourcesShort(error);
    if (fellShort && giveBackHandles()) {
        directory = once();
        error = directory.valid() ? 0 : errno;
        fellShort = !directory.valid() && resourcesShort(error);
    }
    return directory;
}

// Opens the directory, reads it, and makes its subdirectories' and files'
// tasks; without the mutex. One that descriptors or memory were wanting for
// is a failure in its place, not one passed over as unreadable; one that
// could not be opened or read otherwise keeps the reason, to be said, unless
// it is gone since its parent was listed (the first directory was not
// listed: whatever keeps it closed is said).
ThreadedWalkWorkers::Listing ThreadedWalkWorkers::list(WalkNode& node, const OpenDirectory* parent,
                                                       bool parentFellShort, int parentError) {
    Listing made;
    const auto unreadable = [&node](int error) {
        if (error != 0 && (!node.parent || !entryGone(error))) node.unreadable = error;
    };
    try {
        if (!node.parent || parent) {
            bool fellShort = false;
            int error = 0;
            made.directory = open(node, parent, fellShort, error);
            node.listingFailed = fellShort;
            if (!fellShort) unreadable(error);
        } else if (parentFellShort) {
            node.listingFailed = true;
        } else {
            unreadable(parentError);
        }
        if (node.listingFailed) return made;
        // Another file system below the first directory's is not entered:
        // told on the handle just opened, which no later mount can change.
        if (node.parent && m_shared.criteria.OneFileSystem && made.directory.valid() &&
            !made.directory.onWalkDevice()) {
            made.directory.close();
            node.otherDevice = true;
            return made;
        }
        node.listedChange = made.directory.changeAtOpen();
        listEntries(node, made);
    } catch (const std::bad_alloc&) {
        dropListing(node, made);
    }
    return made;
}

// No memory for the listing or its tasks: the caller reports the directory
// as a failure in its place, and it delivers nothing.
void ThreadedWalkWorkers::dropListing(WalkNode& node, Listing& made) {
    std::vector<DirEntry>().swap(node.files);
    std::vector<std::unique_ptr<WalkNode>>().swap(node.children);
    node.findings.reset();
    made.pieces = 0;
    node.listingFailed = true;
    node.unreadable = 0;
}

namespace {

bool hidden(const DirEntry& entry) { return !entry.Name.empty() && entry.Name[0] == '.'; }

}  // namespace

void ThreadedWalkWorkers::listEntries(WalkNode& node, Listing& made) {
    const SearchCriteria& criteria = m_shared.criteria;
    std::vector<DirEntry> subdirectories;
    if (made.directory.valid()) {
        DirectorySearch listing;
        DirEntry entry;
        // Searching in archives, an archive is listed whatever its name: its
        // members are matched by theirs.
        const bool archives = criteria.SearchArchives;
        const NamePattern pattern(archives ? criteria.SearchMask : std::string(),
                                  criteria.IgnoreNameCase);
        for (int rc = listing.findFirstIn(made.directory.handle().fd,
                                          archives ? "*" : criteria.SearchMask, fa::PlainFiles,
                                          entry, criteria.IgnoreNameCase);
             rc == 0; rc = listing.findNext(entry)) {
            if (criteria.SkipHidden && hidden(entry)) continue;
            if (!archives || pattern.matches(entry.Name) ||
                ArchiveStream::kindOf(entry.Name) != ArchiveStream::Kind::None)
                node.files.push_back(entry);
        }
        // A folder passed over is never made a node: it costs no open.
        if (criteria.Recursion)
            for (int rc = listing.search("*", fa::Directories, entry); rc == 0;
                 rc = listing.findNext(entry))
                if (!(criteria.SkipHidden && hidden(entry)) && !m_shared.skipsFolder(entry.Name))
                    subdirectories.push_back(std::move(entry));
        if (const int error = listing.listingError(); error != 0 && !entryGone(error))
            node.unreadable = error;
    }
    node.children.reserve(subdirectories.size());
    for (std::uint32_t i = 0; i < subdirectories.size(); ++i) {
        auto child = std::make_unique<WalkNode>();
        child->parent = &node;
        child->index = i;
        child->depth = node.depth + 1;
        child->entry = std::move(subdirectories[i]);
        node.children.push_back(std::move(child));
    }
    const auto count = static_cast<std::uint32_t>(node.files.size());
    if (m_shared.perFileWork && count > 0) {
        node.findings = std::make_unique<std::atomic<std::uint16_t>[]>(count);
        if (m_shared.criteria.SearchArchives)
            node.archives = std::make_unique<std::unique_ptr<ArchiveFindings>[]>(count);
        made.pieces = (count + m_shared.tasks.piece() - 1) / m_shared.tasks.piece();
    }
}

// With the mutex held: the listing's handle and tasks join the walk.
void ThreadedWalkWorkers::install(WalkNode& node, const OpenDirectory* parent, Listing made) {
    if (parent) {
        m_shared.handles.release(*node.parent);
        --node.parent->childrenUnopened;
        m_shared.handles.closeIfIdle(*node.parent);
    }
    node.piecesMade = made.pieces;
    try {
        m_shared.tasks.add(node);
    } catch (const std::bad_alloc&) {
        dropListing(node, made);
        node.piecesMade = 0;
    }
    node.childrenUnopened = static_cast<std::uint32_t>(node.children.size());
    node.piecesLeft = node.piecesMade;
    m_shared.handles.hold(node, std::move(made.directory));
    m_shared.handles.closeIfIdle(node);
    m_shared.wakeWorkers(node.children.size() + made.pieces);
    node.listed.store(true);
    if (m_shared.awaited.load() == &node.listed) m_shared.findingsReady.notify_one();
}

// Without the mutex: each finding is published as it is made. Files for
// which no memory could be had are failures, reported in their places.
void ThreadedWalkWorkers::examine(WalkNode& node, std::uint32_t first, std::uint32_t count,
                                  unsigned worker) {
    try {
        if (m_shared.criteria.SearchArchives)
            examineWithArchives(node, first, count, worker);
        else
            examineFiles(node, first, count, m_examiners[worker]);
    } catch (const std::bad_alloc&) {
        for (std::uint32_t i = first; i < first + count; ++i) {
            std::atomic<std::uint16_t>& stored = node.findings[i];
            std::uint16_t waiting = 0;
            if (stored.compare_exchange_strong(waiting, storedValue(Finding::Failed, false)))
                m_shared.wakeCaller(&stored);
        }
    }
}

DirectoryHandle ThreadedWalkWorkers::handleOf(const OpenDirectory& directory,
                                              const WalkNode& node) const {
    DirectoryHandle handle = directory.handle();
    handle.handlesFd = m_processHandles.fd();
    handle.listed = node.listedChange;
    return handle;
}

void ThreadedWalkWorkers::examineFiles(WalkNode& node, std::uint32_t first, std::uint32_t count,
                                       FileExaminer& examiner) {
    const DirectoryHandle handle = handleOf(node.directory, node);
    FileExaminer::BatchCalls calls;
    calls.fold = [this] { return m_shared.foldGuess.load(std::memory_order_relaxed); };
    calls.abandon = [this] { return m_shared.closing.load(std::memory_order_relaxed); };
    // One thread reads a large file in one go: in parts, it alone would read them.
    if (m_shared.threads > 1)
        calls.large = [this, &examiner](const FileReader& file, bool fold, int& readError) {
            return m_shared.partedScans.scan(file, fold, examiner, m_shared.mutex, readError);
        };
    calls.report = [this, &node, first, &examiner](std::uint32_t i, FileExaminer::Verdict verdict,
                                                   bool foldUsed) {
        std::atomic<std::uint16_t>& stored = node.findings[first + i];
        stored.store(storedVerdict(verdict, foldUsed, examiner));
        m_shared.wakeCaller(&stored);
    };
    examiner.examineMany(handle, {node.files.data() + first, count}, calls);
}

// Searching in archives: the runs of files that are no archives go as
// ever; each archive is read whole here, its findings stored before its
// finding, which publishes them.
void ThreadedWalkWorkers::examineWithArchives(WalkNode& node, std::uint32_t first,
                                              std::uint32_t count, unsigned worker) {
    const DirectoryHandle handle = handleOf(node.directory, node);
    std::uint32_t run = first;
    const std::uint32_t end = first + count;
    for (std::uint32_t i = first; i <= end; ++i) {
        const bool archive =
            i < end && ArchiveStream::kindOf(node.files[i].Name) != ArchiveStream::Kind::None;
        if (i < end && !archive) continue;
        if (i > run) examineFiles(node, run, i - run, m_examiners[worker]);
        run = i + 1;
        if (i == end) break;
        const bool fold = m_shared.foldGuess.load(std::memory_order_relaxed);
        std::uint16_t finding = storedValue(Finding::Failed, fold);
        try {
            finding = examineArchive(node, i, handle, fold, worker);
        } catch (const std::bad_alloc&) {
            node.archives[i].reset();
        }
        node.findings[i].store(finding);
        m_shared.wakeCaller(&node.findings[i]);
    }
}

// One archive's finding, its members left in node.archives[i]. One that
// libarchive refuses is examined as the file it is, where its name matches.
std::uint16_t ThreadedWalkWorkers::examineArchive(WalkNode& node, std::uint32_t i,
                                                  const DirectoryHandle& handle, bool fold,
                                                  unsigned worker) {
    const DirEntry& entry = node.files[i];
    const bool named = NamePattern(m_shared.criteria.SearchMask, m_shared.criteria.IgnoreNameCase)
                           .matches(entry.Name);
    auto found = std::make_unique<ArchiveFindings>();
    const auto abandon = [this] { return m_shared.closing.load(std::memory_order_relaxed); };
    const auto stop = [this] { return m_shared.stopGiven.load(std::memory_order_relaxed); };
    const ArchiveMembers::Outcome outcome =
        m_archives[worker].search(handle, entry, named, fold, abandon, stop, *found);
    node.archives[i] = std::move(found);
    if (!outcome.asFile)
        return storedValue(
            asFinding(outcome.verdict), fold,
            outcome.verdict == FileExaminer::Verdict::Unreadable ? outcome.error : 0);
    if (!named) return storedValue(Finding::NotFound, fold);
    FileExaminer& examiner = m_examiners[worker];
    return storedVerdict(examiner.examine(handle, entry, fold, abandon), fold, examiner);
}

// The worker's side, without the mutex: `directory` is the node's handle,
// acquired for it; none where it could not be had (gone, or another
// directory by now: nothing found; for want of descriptors: a failure).
// Memory that cannot be had for it is a failure of that file.
void ThreadedWalkWorkers::recheck(const ThreadedWalkShared::Recheck& wanted,
                                  const OpenDirectory* directory, bool fellShort, unsigned worker) {
    FileExaminer& examiner = m_examiners[worker];
    std::uint16_t finding =
        storedValue(fellShort ? Finding::Failed : Finding::NotFound, wanted.fold);
    const DirEntry& entry = wanted.node->files[wanted.index];
    if (directory && m_shared.criteria.SearchArchives &&
        ArchiveStream::kindOf(entry.Name) != ArchiveStream::Kind::None) {
        try {
            finding = examineArchive(*wanted.node, wanted.index, handleOf(*directory, *wanted.node),
                                     wanted.fold, worker);
        } catch (const std::bad_alloc&) {
            wanted.node->archives[wanted.index].reset();
            finding = storedValue(Finding::Failed, wanted.fold);
        }
    } else if (directory) {
        const DirectoryHandle handle = handleOf(*directory, *wanted.node);
        try {
            const FileExaminer::Verdict verdict =
                examiner.examine(handle, wanted.node->files[wanted.index], wanted.fold,
                                 [this] { return m_shared.closing.load(); });
            finding = storedVerdict(verdict, wanted.fold, examiner);
        } catch (const std::bad_alloc&) {
            finding = storedValue(Finding::Failed, wanted.fold);
        }
    }
    std::atomic<std::uint16_t>& stored = wanted.node->findings[wanted.index];
    stored.store(finding);
    m_shared.wakeCaller(&stored);
}
