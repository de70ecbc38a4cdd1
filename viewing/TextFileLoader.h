#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "DetachedJob.h"
#include "EditorTextLimits.h"
#include "TextFileParts.h"

class QPlainTextEdit;
class QTextBlock;

/// Loads a file into a text control a part at a time, without the window's
/// thread ever opening or reading it: a file that does not answer (a dead
/// network mount) holds up no window, and the window can be closed.
///
/// How the work is shared: a thread of the loading's own opens the file,
/// reads it and shapes its text (TextFileParts), and hands the parts over
/// to the window's thread, which appends each to the text control. The
/// thread hands over a part only once the window has appended the one
/// before, and reads the next meanwhile, so that no more than two parts are
/// held besides the text. The window asks for parts that take it about
/// 15 ms to append, and appends them from a timer between the other events,
/// so that it answers throughout. The window never waits
/// for the thread: stop() (and the destructor) tell it to end, and a thread
/// that a read holds in the kernel is left to finish on its own; what it
/// hands over then reaches no one.
///
/// What is loaded is bounded (EditorTextLimits): at most `maxBytes` of the
/// file and `maxLines` lines, and a line longer than `maxLineLength`
/// characters is broken into lines of that length. Each line after such a
/// break is marked (continuesLine()), so that the file's lines can still be
/// told apart. No undo steps are kept while the text comes in.
class TextFileLoader : public QObject {
    Q_OBJECT
public:
    using Limits = EditorTextLimits;

    TextFileLoader(QPlainTextEdit* editor, Limits limits, QObject* parent = nullptr);
    ~TextFileLoader() override;

    /// Begins loading `path` and returns at once; answered() follows with
    /// the first part, or failure() with the reason the file could not be
    /// read at all. With `archiveLength`, `path` is a member's entry
    /// (TextFileParts::open()).
    void start(const std::string& path, std::size_t archiveLength = 0);
    /// Ends the loading; what was loaded stays.
    void stop();
    /// From start() until the last part is in, the loading failed or was stopped.
    bool loading() const { return m_loading; }
    /// Whether the first part is in, or the loading failed.
    bool hasAnswered() const { return m_answered; }

    /// Why no part of the file could be loaded, in the system's words
    /// ("Permission denied", "Read error"); empty while it may still be.
    QString failure() const { return m_failure; }
    /// What the window says about the text: that it is still coming in, that
    /// the file could not be read, where a limit cut or broke it, that bytes
    /// were replaced; empty for a file loaded as it is.
    QString notice() const;
    /// What a window says of the limits that cut a file's text short
    /// ("Only the first 128 MiB", "Only the first 2000000 lines").
    static QStringList cutNotices(const Limits& limits, bool pastByteLimit, bool pastLineLimit);

    /// True for a line of the text that goes on the one before it in the
    /// file: the rest of a line that was broken.
    static bool continuesLine(const QTextBlock& block);

signals:
    /// The first part is in, or no part will come.
    void answered();
    /// A part was appended to the text.
    void appended();
    /// The last part is in, or the loading failed.
    void finished();

private:
    class Handover;
    using Reading = DetachedJob<TextFileLoader>;

    void handedOver(const Reading::Pointer& reading, TextPart& part);
    void appendPart();
    void fail(const Reading::Pointer& reading, const QString& failure, bool cannotOpen);
    void append(const QString& text, const std::vector<int>& continuedLines);
    void finish();

    QPlainTextEdit* m_editor;
    Limits m_limits;
    Reading::Pointer m_reading;  // while the thread may hand over parts
    std::shared_ptr<Handover> m_handover;
    TextPart m_part;  // handed over, to be appended
    QTimer m_appendLater;
    std::int64_t m_partBytes;  // what the next part is to hold
    TextFileFacts m_facts;
    QString m_failure;
    bool m_cannotOpen = false;  // m_failure is why the file could not be opened
    bool m_loading = false;
    bool m_answered = false;
};
