#pragma once

#include <cstddef>
#include <string>

/// How a search reports while it runs. The search window implements it; so do
/// the command-line front and the tests.
class SearchListener {
public:
    enum class FailureAnswer { Abort, Ignore };

    virtual ~SearchListener() = default;

    /// Called each time the walk enters a directory, before it is counted:
    /// the one moment at which a front may dispatch pending events. Returns
    /// true when the search is to stop.
    virtual bool enterDirectory() = 0;

    /// The entry whose name matched and that is being looked at now.
    virtual void lookingAt(const std::string& path) = 0;

    /// A result, the moment it is found.
    virtual void matched(const std::string& path) = 0;

    /// Whether a-z are folded; asked on entering each directory, for all its
    /// files.
    virtual bool foldCase() = 0;

    /// Asked while the walk waits for what it reports next (every few
    /// milliseconds) and now and then in a long run of entries: true when
    /// the program is ending (Close, Abort). Every scan then ends between
    /// two blocks; the file being read counts as searched and is not listed;
    /// and the walk stops waiting, also for a file whose open or read does
    /// not return. Stop is not this: it is enterDirectory()'s answer, and
    /// the directory being shown is finished whole. A front may dispatch
    /// pending events here too (a file can be slow to read), so that Close
    /// can be clicked at all. By default the scans are never ended.
    virtual bool closeRequested() { return false; }

    /// Asked with closeRequested(): true once the user's Stop has been
    /// given. Searching in archives, an archive being read then ends after
    /// the member being read, and the list ends with it: the walk goes no
    /// further. By default never.
    virtual bool stopRequested() { return false; }

    /// The walk has waited a while (a few milliseconds) for what it reports
    /// next, a file being read or a directory being listed, and goes on
    /// waiting: a front brings out what it has been told so far, so that
    /// nothing found waits on a file that comes later. Followed by
    /// closeRequested(). By default nothing.
    virtual void waiting() {}

    /// Scanning `path` failed (above all, no memory for the buffer; or no
    /// descriptor was left to open it, for a directory too). Abort
    /// ends the search at once; Ignore goes on with the next entry.
    virtual FailureAnswer scanFailed(const std::string& path) = 0;

    /// `path` could not be looked at, for `error` (an errno value, such as
    /// EACCES): the first directory, which could not be opened or read; a
    /// subdirectory that could not be (not one gone since it was listed); a
    /// file whose stamp or contents the search needed and could not have (not
    /// one gone, nor a link that leads nowhere, nor one the search never
    /// opens: a FIFO, a device, a file shorter than the text). In its place
    /// among the other reports; the search goes on. By default nothing, as
    /// the window passes these over without a word.
    virtual void notSearched(const std::string& /*path*/, int /*error*/) {}

    /// Searching in archives: a member of an archive that is a result,
    /// named by its entry: the archive's path, "//", and the member's path
    /// inside it (a member of a member adds "//" and its own). In the
    /// archive's place, after the archive itself where that is a result;
    /// its first `archiveLength` bytes are the archive's path. By default
    /// told as matched().
    virtual void matchedMember(const std::string& entry, std::size_t /*archiveLength*/) {
        matched(entry);
    }

    /// Reading the archive `path` ended at a fault (damaged or truncated
    /// data, a compression or an encryption that cannot be read), told
    /// once per archive after its members read before it; `message` is the
    /// archive library's. Abort and Ignore as for scanFailed(). By default
    /// told as scanFailed().
    virtual FailureAnswer archiveFailed(const std::string& path, const std::string& /*message*/) {
        return scanFailed(path);
    }

    /// What the walk itself could not have.
    enum class Shortage { Memory, Threads };

    /// The search cannot go on at all: the walk had no memory left of its
    /// own (not a directory's or a file's), or not one thread could be
    /// started for it. Nothing after the directory `path` it was in (the
    /// first one when nothing was searched) is looked at, and the counts are
    /// those of what was reported before. The run's last report, made once
    /// the walk has let go of what it held.
    virtual void cannotGoOn(const std::string& path, Shortage why) = 0;
};
