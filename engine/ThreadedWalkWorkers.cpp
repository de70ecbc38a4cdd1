// The threaded walk's workers: each takes a task (a listing, a piece of a
// directory's files, a part of a large file), does it without the mutex, and
// publishes what it made.

#include <cerrno>
#include <new>
#include <utility>

#include "DirectorySearch.h"
#include "EntryGone.h"
#include "FileAttributes.h"
#include "FileReader.h"
#include "ResourceShortage.h"
#include "ThreadedWalkState.h"

// Each task costs the mutex twice: to take it, and to hand its results
// over together with taking the next one.
void ThreadedWalk::State::work(unsigned worker) {
    std::unique_lock<AdaptiveMutex> lock(mutex);
    for (;;) {
        // A finding made again first, then parts of a large file: the caller
        // waits for the one, the file is being waited for.
        std::shared_ptr<PartedScans::Scan> parts;
        WalkTasks::Task task;
        bool rechecking = false;
        while (!stopping.load() && (held || (!(rechecking = !rechecks.empty()) &&
                                             !(parts = partedScans.take()) && !tasks.take(task)))) {
            ++idleWorkers;
            workReady.wait(lock);
            --idleWorkers;
        }
        if (stopping.load()) return;
        std::vector<OpenDirectory> toClose = handles.closeLater();
        if (rechecking) {
            const Recheck wanted = rechecks.back();
            rechecks.pop_back();
            WalkNode& node = *wanted.node;
            const OpenDirectory* directory = handles.acquire(node);
            const bool fellShort = !directory && handles.acquireFellShort();
            lock.unlock();
            toClose.clear();
            recheck(wanted, directory, fellShort, examiners[worker]);
            lock.lock();
            if (directory) handles.release(node);
            handles.closeIfIdle(node);
            if (awaited.load() == &node) findingsReady.notify_one();
            continue;
        }
        if (parts) {
            lock.unlock();
            toClose.clear();
            partedScans.read(*parts, examiners[worker]);
            lock.lock();
            continue;
        }
        WalkNode& node = *task.node;
        if (task.count == 0) {
            const OpenDirectory* parent = node.parent ? handles.acquire(*node.parent) : nullptr;
            const bool parentFellShort = node.parent && !parent && handles.acquireFellShort();
            const int parentError = node.parent && !parent ? handles.acquireError() : 0;
            lock.unlock();
            toClose.clear();
            Listing listing = list(node, parent, parentFellShort, parentError);
            lock.lock();
            install(node, parent, std::move(listing));
        } else {
            ++node.users;
            lock.unlock();
            toClose.clear();
            examine(node, task.first, task.count, examiners[worker]);
            lock.lock();
            --node.piecesLeft;
            handles.release(node);
            handles.closeIfIdle(node);
            if (awaited.load() == &node) findingsReady.notify_one();
        }
    }
}

void ThreadedWalk::State::leave(unsigned worker) {
    std::lock_guard<std::mutex> lock(leftMutex);
    left[worker] = true;
    workerLeft.notify_all();
}

// The process has run out of descriptors: the handles no task uses are
// given up, and opened again when needed. True when any was.
bool ThreadedWalk::State::giveBackHandles() {
    std::vector<OpenDirectory> toClose;  // closed once the mutex is let go
    std::lock_guard<AdaptiveMutex> lock(mutex);
    const bool any = handles.giveUpIdle();
    toClose = handles.closeLater();
    return any;
}

// The directory, relative to its parent (the first one by its path, with
// the process's descriptor directory, which its files are opened through).
// Descriptors that ran out are looked for among the walk's own handles once;
// `fellShort` tells when they or memory were wanting all the same, `error`
// why it could not be opened (errno).
OpenDirectory ThreadedWalk::State::open(WalkNode& node, const OpenDirectory* parent,
                                        bool& fellShort, int& error) {
    const auto once = [&] {
        errno = 0;
        if (node.parent) return OpenDirectory::child(*parent, node.entry.Name, node.entry.Identity);
        if (!processHandles.valid()) {
            processHandles = ProcessHandles::open();
            if (!processHandles.valid() && resourcesShort(errno)) return OpenDirectory();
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
ThreadedWalk::State::Listing ThreadedWalk::State::list(WalkNode& node, const OpenDirectory* parent,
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
        node.listedChange = made.directory.changeAtOpen();
        listEntries(node, made);
    } catch (const std::bad_alloc&) {
        dropListing(node, made);
    }
    return made;
}

// No memory for the listing or its tasks: the caller reports the directory
// as a failure in its place, and it delivers nothing.
void ThreadedWalk::State::dropListing(WalkNode& node, Listing& made) {
    std::vector<DirEntry>().swap(node.files);
    std::vector<std::unique_ptr<WalkNode>>().swap(node.children);
    node.findings.reset();
    made.pieces = 0;
    node.listingFailed = true;
    node.unreadable = 0;
}

void ThreadedWalk::State::listEntries(WalkNode& node, Listing& made) {
    std::vector<DirEntry> subdirectories;
    if (made.directory.valid()) {
        DirectorySearch listing;
        DirEntry entry;
        for (int rc = listing.findFirstIn(made.directory.handle().fd, criteria.SearchMask,
                                          fa::PlainFiles, entry);
             rc == 0; rc = listing.findNext(entry))
            node.files.push_back(entry);
        if (criteria.Recursion)
            for (int rc = listing.search("*", fa::Directories, entry); rc == 0;
                 rc = listing.findNext(entry))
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
    if (perFileWork && count > 0) {
        node.findings = std::make_unique<std::atomic<std::uint16_t>[]>(count);
        made.pieces = (count + tasks.piece() - 1) / tasks.piece();
    }
}

// With the mutex held: the listing's handle and tasks join the walk.
void ThreadedWalk::State::install(WalkNode& node, const OpenDirectory* parent, Listing made) {
    if (parent) {
        handles.release(*node.parent);
        --node.parent->childrenUnopened;
        handles.closeIfIdle(*node.parent);
    }
    node.piecesMade = made.pieces;
    try {
        tasks.add(node);
    } catch (const std::bad_alloc&) {
        dropListing(node, made);
        node.piecesMade = 0;
    }
    node.childrenUnopened = static_cast<std::uint32_t>(node.children.size());
    node.piecesLeft = node.piecesMade;
    handles.hold(node, std::move(made.directory));
    handles.closeIfIdle(node);
    wakeWorkers(node.children.size() + made.pieces);
    node.listed.store(true);
    if (awaited.load() == &node.listed) findingsReady.notify_one();
}

// Without the mutex: each finding is published as it is made. Files for
// which no memory could be had are failures, reported in their places.
void ThreadedWalk::State::examine(WalkNode& node, std::uint32_t first, std::uint32_t count,
                                  FileExaminer& examiner) {
    try {
        examineFiles(node, first, count, examiner);
    } catch (const std::bad_alloc&) {
        for (std::uint32_t i = first; i < first + count; ++i) {
            std::atomic<std::uint16_t>& stored = node.findings[i];
            std::uint16_t waiting = 0;
            if (stored.compare_exchange_strong(waiting, storedValue(Finding::Failed, false)))
                wakeCaller(&stored);
        }
    }
}

void ThreadedWalk::State::examineFiles(WalkNode& node, std::uint32_t first, std::uint32_t count,
                                       FileExaminer& examiner) {
    DirectoryHandle handle = node.directory.handle();
    handle.handlesFd = processHandles.fd();
    handle.listed = node.listedChange;
    const FileExaminer::AbandonCheck stop = [this] {
        return closing.load(std::memory_order_relaxed);
    };
    // One thread reads a large file in one go: in parts, it alone would read them.
    FileExaminer::LargeFileScan large;
    if (threads > 1)
        large = [this, &examiner](const FileReader& file, bool fold, int& readError) {
            return partedScans.scan(file, fold, examiner, mutex, readError);
        };
    const auto fold = [this] { return foldGuess.load(std::memory_order_relaxed); };
    examiner.examineMany(handle, node.files.data() + first, count, fold, stop, large,
                         [this, &node, first, &examiner](
                             std::uint32_t i, FileExaminer::Verdict verdict, bool foldUsed) {
                             std::atomic<std::uint16_t>& stored = node.findings[first + i];
                             stored.store(storedVerdict(verdict, foldUsed, examiner));
                             wakeCaller(&stored);
                         });
}
