#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "DirEntry.h"
#include "DirectoryHandle.h"

/// One regular file opened for reading, closed by the destructor on every way
/// out. Other processes may go on reading and writing it meanwhile.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    /// Opens the entry `entry` of `directory`, read-only, without blocking or
    /// becoming a controlling terminal, and leaving its access time alone
    /// wherever the system lets the user. A link is followed to a regular
    /// file only. False when it cannot be opened or is not a regular file;
    /// then nothing is left open.
    ///
    /// Nothing but a regular file is ever opened, also while the entry is
    /// being swapped: an entry listed as a regular file in a directory whose
    /// entries only the user and root can change is opened without following
    /// a link (a link there means it changed, and it is examined as below);
    /// every other entry is first examined on a handle that does not open it
    /// (O_PATH), and only a regular file found so is opened, through that
    /// handle. What is opened is checked once more on its descriptor.
    bool open(const DirectoryHandle& directory, const DirEntry& entry);

    /// Opens the file `path` names (absolute or relative to the current
    /// directory, of any length; a link is followed) for reading as the user
    /// reads it: its access time is the system's to update. As with open(),
    /// only a regular file is opened: the name is examined on a handle that
    /// opens nothing, and the file is opened through that handle. False when
    /// it cannot be opened, with the reason in openFailure().
    bool openPath(const std::string& path);

    /// Why the last openPath() failed, in the system's words ("Permission
    /// denied", "Is a directory", ...); empty when it succeeded.
    std::string openFailure() const;

    /// Whether the last open() or openPath() failed for want of a descriptor
    /// (EMFILE, ENFILE) or of the kernel's memory (ENOMEM), not because of
    /// the file: what the search could not look at, rather than passed over.
    bool openFailedForWantOfResources() const;

    /// The errno of the last open() or openPath() that failed in a system
    /// call (EACCES, ENOENT, ...); 0 when it succeeded, or opened nothing
    /// because what it found was no regular file.
    int openError() const { return m_openError > 0 ? m_openError : 0; }

    /// The size of the file when it was opened.
    std::int64_t size() const { return m_size; }

    /// Reads up to `count` bytes into `buffer`: the number read, 0 at the end
    /// of the file, -1 when the read failed.
    std::int64_t read(void* buffer, std::size_t count);

    /// Reads up to `count` bytes from `offset` on, without moving the file
    /// position: several threads may read parts of one file at once.
    std::int64_t readAt(void* buffer, std::size_t count, std::int64_t offset) const;

    void close();

    /// Test seam, in test builds only: FileReader.cpp and the examiner built
    /// with FERRIT_TEST_SEAMS (ferrit_platform_seams, ferrit_engine_seams),
    /// which only the tests and the tests' own programs link. Elsewhere these
    /// are not defined, and a read asks nothing.
    /// When set, the hook is called before every read with the file's name;
    /// it may throw to stand for a failure while the file is being read (such
    /// as memory that cannot be had). Empty: no effect. Set it while no file
    /// is being read: the threads started after it see it.
    using FaultHook = std::function<void(std::string_view name)>;
    static void setFaultHook(FaultHook hook);
    /// Runs the hook, where one is set, for a file of that name read another
    /// way (FileRing): it may throw as before a read here.
    static void checkFault(std::string_view name);

private:
    bool adopt(int fd, int flags, const DirectoryHandle& directory);
    int openExamined(const DirectoryHandle& directory, const std::string& name, int& flags);
    int openLinkTarget(const DirectoryHandle& directory, const std::string& name, int& flags);

    int m_fd = -1;
    std::int64_t m_size = 0;
    std::string_view m_name;   // the caller's, valid while the file is open
    EntryIdentity m_examined;  // the file examined before it was opened, if it was
    int m_openError = 0;       // errno of the failed open() or openPath(), or NotRegular
};
