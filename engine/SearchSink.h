#pragma once

#include <string>

/// How a search reports while it runs. The search window implements it; so do
/// the command-line front and the tests.
class SearchSink {
public:
    enum class FailureAnswer { Abort, Ignore };

    virtual ~SearchSink() = default;

    /// Called each time the walk enters a directory, before it is counted:
    /// the one moment at which a front may dispatch pending events. Returns
    /// true when the search is to stop.
    virtual bool enterDirectory() = 0;

    /// The entry whose name matched and that is being looked at now.
    virtual void lookingAt(const std::string& path) = 0;

    /// A result, the moment it is found.
    virtual void matched(const std::string& path) = 0;

    /// Whether a-z are folded; asked afresh for every block of a content scan.
    virtual bool foldCase() = 0;

    /// Asked between two blocks of a content scan: true ends the scan of the
    /// file being read, which then counts as searched and is not listed; the
    /// walk goes on as after any file. A front may dispatch pending events
    /// here too (a file can be endless, or slow, to read), so that a stop can
    /// be asked for at all. By default the scan is never ended.
    virtual bool stopScan() { return false; }

    /// Scanning `path` failed (above all, no memory for the buffer). Abort
    /// ends the search at once; Ignore goes on with the next entry.
    virtual FailureAnswer scanFailed(const std::string& path) = 0;
};
