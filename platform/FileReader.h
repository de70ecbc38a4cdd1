#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// One regular file opened for reading, closed by the destructor on every way
/// out. Other processes may go on reading and writing it meanwhile.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    /// Whether to ask for the access time to be left alone. The system allows
    /// it only on one's own files; `refused` turns true when it was not
    /// allowed, so that the caller stops asking for files of the same owner.
    struct AccessTime {
        bool tryToKeep = true;
        bool refused = false;
    };

    /// Opens `name` relative to the directory descriptor `directoryFd`,
    /// read-only and without blocking or becoming a controlling terminal, and
    /// without touching its access time where the file's owner allows it. A
    /// link to a file opens the file. False when it cannot be opened or is not
    /// a regular file (then nothing is left open).
    bool open(int directoryFd, const std::string& name, AccessTime* accessTime = nullptr);

    /// Opens `path`, absolute or relative to the current directory, as open()
    /// does; the access time is the system's to update (the user reads the file).
    bool openPath(const std::string& path);

    /// Why the last open failed, in the system's words ("Permission denied",
    /// "Is a directory", ...); empty when it succeeded.
    std::string openFailure() const;

    /// The size of the file when it was opened.
    std::int64_t size() const { return m_size; }

    /// Reads up to `count` bytes into `buffer`: the number read, 0 at the end
    /// of the file, -1 when the read failed.
    std::int64_t read(void* buffer, std::size_t count);

    void close();

    /// Test seam: when set, called before every read with the file's name; it
    /// may throw to stand for a failure while the file is being read (such as
    /// memory that cannot be had). Empty: no effect.
    using FaultHook = std::function<void(std::string_view name)>;
    static void setFaultHook(FaultHook hook);

private:
    int m_fd = -1;
    std::int64_t m_size = 0;
    int m_openError = 0;      // errno of the failed open, or NotRegular
    std::string_view m_name;  // the caller's, valid while the file is open
};
