#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EditorLineRules.h"
#include "EditorTextLimits.h"

class FileReader;
class QPlainTextEdit;
class QTextBlock;

/// Reads a file into a text control a part at a time: the first part before
/// start() returns, so that the first screen can be shown at once, the rest in
/// slices of about 20 ms from the event loop, so that every window stays
/// responsive while it comes in. The whole of a file that fits the limits
/// takes no longer than loading it in one go.
///
/// Bytes that are not UTF-8 become replacement characters. What is loaded is
/// bounded, so that no file can exhaust memory or stall the text layout (which
/// takes time that grows faster than the length of a line): at most
/// `maxBytes` of the file and `maxLines` lines, and a line longer than
/// `maxLineLength` characters is broken into lines of that length. Each
/// line after such a break is marked (continuesLine()), so that the file's
/// lines can still be told apart.
class TextFileLoader : public QObject {
    Q_OBJECT
public:
    using Limits = EditorTextLimits;

    TextFileLoader(QPlainTextEdit* editor, Limits limits, QObject* parent = nullptr);
    ~TextFileLoader() override;

    /// Opens `path` and loads its first part. False, with failure() saying
    /// why, when the file cannot be opened or its first part not read.
    bool start(const std::string& path);
    /// Ends the loading and closes the file; what was loaded stays.
    void stop();
    bool loading() const { return m_slices.isActive(); }

    /// Why start() failed, in the system's words.
    QString failure() const { return m_failure; }
    /// What the window says about the text: that it is still coming in,
    /// where a limit cut or broke it, that bytes were replaced; empty for a
    /// file loaded as it is.
    QString notice() const;
    /// What a window says of the limits that cut a file's text short
    /// ("Only the first 128 MiB", "Only the first 2000000 lines").
    static QStringList cutNotices(const Limits& limits, bool cutBytes, bool cutLines);

    /// True for a line of the text that goes on the one before it in the
    /// file: the rest of a line that was broken.
    static bool continuesLine(const QTextBlock& block);

signals:
    void finished();

private:
    /// Reads up to `bytes` more and appends them; false at the end of what is loaded.
    bool loadPart(std::int64_t bytes);
    void loadSlice();
    void finish();
    /// Breaks long lines and applies the line limit; holds back what can only
    /// be decided with the next part.
    QString shape(const QString& text, bool last);
    void append(const QString& text);

    QPlainTextEdit* m_editor;
    Limits m_limits;
    std::unique_ptr<FileReader> m_file;
    QTimer m_slices;
    QByteArray m_buffer;
    QByteArray m_pendingBytes;     // an incomplete UTF-8 sequence at the end of the last read
    bool m_pendingReturn = false;  // a CR at the end of the last part held back: a LF may follow
    std::int64_t m_bytesRead = 0;
    std::int64_t m_sliceBytes = 0;
    int m_lines = 0;                    // line ends appended
    EditorLineRules m_rules;            // where the lines end and break
    std::vector<int> m_continuedLines;  // lines of the part being shaped that follow a break
    bool m_cutBytes = false;
    bool m_cutLines = false;
    bool m_brokeLines = false;
    bool m_replacedBytes = false;
    bool m_readFailed = false;
    QString m_failure;
};
