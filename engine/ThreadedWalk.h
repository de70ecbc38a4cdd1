#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "FileExaminer.h"
#include "SearchCriteria.h"

class ContentMatcher;
class SearchListener;

/// A search's walk on a pool of threads, one or more. The workers list
/// directories and examine files ahead of the caller, in the walk's own
/// order (depth first, a directory's files before its subdirectories, names
/// in byte order) and within a bounded look-ahead; the caller's thread takes
/// their findings in that order and makes every report itself, and opens
/// and reads nothing of the search's: a file that does not answer holds a
/// worker, never the caller (the window). The listener therefore sees the same
/// reports in the same order, the same counts, whatever the number of
/// workers: Stop finishing the directory being shown, the fold setting taken
/// per directory (findings made with another one are made again, by a
/// worker), a failure in its place. Nothing found ahead is reported or
/// counted unless the walk gets there.
///
/// How it works; read this first (engine/README.md maps the room). The
/// code: ThreadedWalkShared.h (the mutex and what it guards, the atomics of
/// the hand-over), ThreadedWalkCaller (the caller's half), ThreadedWalkWorkers
/// (the workers'), ThreadedWalk.cpp (a run as a whole: the workers started,
/// and let leave at its end).
///
/// The order. A directory's place is its chain of parents, each with its
/// index among its parent's subdirectories (WalkOrder.h): it comes after its
/// parent, and after its earlier siblings with everything below them; the
/// pieces of a directory's files (32 files each, 128 when only stamps are
/// read) come after it and before all its subdirectories. Sorting tasks by
/// place is the walk's order. No directory keeps a copy of its parents'
/// chain, so memory grows with the depth, not with its square.
/// A worker takes the earliest task there is (WalkTasks): the part of a large
/// file being read (PartedScans), else the first directory's listing, else
/// the earlier of the next listing and the next piece, each kept per
/// directory in a heap by what it offers next. Tasks beyond the look-ahead
/// (ListingsAheadPerThread listings, PiecesAheadPerThread pieces a thread)
/// wait, except what the caller needs now (`need`), which is always taken.
///
/// The hand-over. A worker publishes what it made without the mutex where it
/// can: a listing sets `listed` once the node's files and children are made
/// (read-only afterwards); an examination stores each file's finding, with
/// the fold setting it used, in the node's array of atomics. The caller goes
/// down the tree visiting nodes in order; for each it looks a moment for
/// what it needs, then waits on a condition variable until it is there. It
/// names what it waits for (`awaited`), so only the worker that settles that
/// wakes it; it wakes itself every 5 ms all the same to tell the listener that
/// it waits (ferrit-find writes out what it found) and ask it whether to
/// close, which keeps a window answering. A finding to be made again with
/// the directory's fold setting is a task of its own (`rechecks`), taken
/// before any other. Workers sleep on another condition variable and
/// are woken only as many as tasks were added, and when the caller has taken
/// enough to make room in the look-ahead.
///
/// The end. Stop is the listener's answer on entering a directory: the
/// directory before it was finished whole. When the listener says, between
/// blocks, that the program is ending (Close, Abort), every scan ends at its
/// next block, a ring's files at its next wait (they count as searched, not
/// found), and the caller stops waiting at once; run() then lets the
/// workers leave, waits a moment for them, and lets go of one that a read
/// holds in the kernel (a dead network mount): the state is shared with the
/// workers and lives until the last one leaves, and a worker touches nothing
/// but the state. A worker let go of is not idle: once its read returns it
/// finishes the batch it was examining (through its ring as well), publishes
/// into the state, sees `stopping` and leaves; what the caller still reads of
/// it (the files read on its ring) is an atomic count.
///
/// The ring (FileRing, one per worker, made at its first batch). It holds 8
/// files in flight, each in a slot of its own: a direct descriptor and a
/// 64 KiB buffer (about half a MiB a worker, registered with the kernel where
/// the locked-memory limit allows); 16 once two waits in a row show the files
/// coming from the disk, the other eight buffers plain. A file the ring
/// cannot read whole, one found in a read that may have been a device's
/// (where the kernel's open cannot refuse all but a regular file, and the
/// directory has changed since it was listed), and every entry that is not a
/// plain file, is examined with system calls once the ring's files of the
/// batch are reported. A ring that fails (its waits too: closing short again
/// and again, with nothing done) is torn down, slots and buffers, and that
/// worker reads with system calls from then on.
///
/// A handle's life (WalkHandles). A directory is opened by the worker that
/// lists it, relative to its parent's handle, and keeps its handle while its
/// files wait to be examined or reported, or a subdirectory waits to be
/// opened relative to it; then whoever finds it idle gives it up, and it is
/// closed outside the mutex. Beyond MaxHandles, or a quarter of the
/// descriptor limit, directories that only wait for subdirectories give
/// theirs up, nearest the first directory first, and are opened again from
/// their parents, as the very directories they were, when needed. Where an
/// open finds no descriptor left (EMFILE, ENFILE), every idle handle is
/// given up and the open tried once more; a directory or file that still
/// cannot be opened for want of descriptors or memory is a failure in its
/// place, never passed over as an unreadable one. The caller lets a node go
/// once it and everything below it are done and no worker uses it.
///
/// Bounds, whatever the tree: per worker one read buffer (a block plus the
/// text's length) and its ring's; findings ahead of the caller, those of the look-ahead;
/// directory handles as above.
///
/// Memory that cannot be had is a failure in its place, never an abort: a
/// listing (or its tasks) without it fails its directory, an examination or
/// a finding made again its files (reported as scanFailed() in their places,
/// while the workers take no task); the caller without it, for the path it
/// names, its stack down the tree, a task it asks for or a report the listener
/// makes, cannot go on: the walk ends and, once it has let go of what it
/// held, says so (cannotGoOn()) with the directory it was in. Handles need
/// none. A directory or file that could not be opened or read for another
/// reason is told in its place too (notSearched()), but for one gone since it
/// was listed.
class ThreadedWalk {
public:
    static constexpr std::size_t ListingsAheadPerThread = 64;
    static constexpr std::size_t PiecesAheadPerThread = 512;
    static constexpr std::size_t MaxHandles = 1024;

    ThreadedWalk(const SearchCriteria& criteria, const ContentMatcher& matcher,
                 SearchListener& listener, unsigned threads, std::size_t blockSize,
                 FileExaminer::Reading reading = FileExaminer::Reading::Ring);
    ~ThreadedWalk();
    ThreadedWalk(const ThreadedWalk&) = delete;
    ThreadedWalk& operator=(const ThreadedWalk&) = delete;

    /// The fewest descriptors the process may have for the walk to run on
    /// more than one worker, and whether it may have that many.
    static constexpr std::size_t FewestDescriptors = 512;
    static bool descriptorsSuffice();

    /// Walks from criteria.SearchRoot; returns when done, stopped or aborted,
    /// or, once the listener has asked between blocks for the scans to end (the
    /// program is closing), without waiting for a file that does not answer:
    /// a worker held by one is let go of. Call once. Where not one thread
    /// can be started, the listener is told that the search cannot go on.
    void run();

    /// Test seam, in test builds only (ferrit_engine_seams): when set,
    /// called on the walk's own thread with the text of
    /// each directory it enters, once counted; it may throw std::bad_alloc to
    /// stand for memory the walk itself cannot have. Empty: no effect.
    using EnteringHook = std::function<void(const std::string& directory)>;
    static void setEnteringHook(EnteringHook hook);

    const SearchCounters& counters() const;
    bool aborted() const;
    /// Files the workers read through io_uring.
    std::uint64_t readOnRing() const;

private:
    struct State;
    // Shared with the workers: one left in the kernel keeps it alive.
    std::shared_ptr<State> m;
};
