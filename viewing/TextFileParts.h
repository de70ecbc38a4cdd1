#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EditorLineRules.h"
#include "EditorTextLimits.h"

class ArchiveMemberReader;
class FileReader;

/// What the loading of a file did to its text, as far as it has gone.
struct TextFileFacts {
    bool pastByteLimit = false;  // the file goes on past the limit of bytes
    bool pastLineLimit = false;  // ... past the limit of lines
    bool brokeLines = false;     // a line was broken for being too long
    bool replacedBytes = false;  // bytes that are not UTF-8 were replaced
    /// A read failed, or the file ended before the size it had when it was
    /// opened: it shrank while it was read.
    bool readFailed = false;
};

/// The next part of a file's text, shaped as the editor shows it.
struct TextPart {
    QString text;
    /// The lines of the whole text (numbered from 0) that this part begins
    /// and that go on the line before them: the rest of a line that was broken.
    std::vector<int> continuedLines;
    std::int64_t bytes = 0;  // of the file, read for this part
    bool last = false;       // nothing follows
    TextFileFacts facts;     // as they stand after this part
};

/// Reads a file and shapes its text as the built-in editor shows it, a part
/// at a time: bytes that are not UTF-8 become replacement characters, at
/// most `maxBytes` of the file and `maxLines` lines are taken, and a line
/// longer than `maxLineLength` characters is broken into lines of that
/// length (EditorLineRules). It touches no window, so that a thread of its
/// own can wait for a file that does not answer.
class TextFileParts {
public:
    explicit TextFileParts(EditorTextLimits limits);
    ~TextFileParts();
    TextFileParts(const TextFileParts&) = delete;
    TextFileParts& operator=(const TextFileParts&) = delete;

    /// Opens `path`; false, with failure() saying why, when it cannot be.
    /// With `archiveLength`, `path` is a member's entry, the archive's path
    /// its first `archiveLength` bytes: the member is read from the archive.
    bool open(const std::string& path, std::size_t archiveLength = 0);
    /// Why open() failed, in the system's words.
    std::string failure() const;

    /// The first part, enough for the first screen of any file; a file that
    /// it holds whole comes whole.
    TextPart first();
    /// Up to `bytes` more of the file.
    TextPart next(std::int64_t bytes);
    /// Whether no byte of the file could be read.
    bool nothingRead() const { return m_bytesRead == 0; }

private:
    /// Breaks long lines and applies the line limit; holds back what can
    /// only be decided with the next part.
    QString shape(const QString& text, bool last, std::vector<int>& continuedLines);
    std::int64_t readSome(void* buffer, std::size_t count);
    std::int64_t size() const;
    bool isOpen() const { return m_file || m_member; }
    void close();

    EditorTextLimits m_limits;
    std::string m_path;  // the file reader's name for it
    std::unique_ptr<FileReader> m_file;
    std::unique_ptr<ArchiveMemberReader> m_member;  // instead, for a member of an archive
    QByteArray m_buffer;
    QByteArray m_pendingBytes;     // an incomplete UTF-8 sequence at the end of the last read
    bool m_pendingReturn = false;  // a CR at the end of the last part held back: a LF may follow
    std::int64_t m_bytesRead = 0;
    int m_lines = 0;          // line ends shaped
    EditorLineRules m_rules;  // where the lines end and break
    TextFileFacts m_facts;
};
