#include "TextFileLoader.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Each part holds what the last one suggests takes this long to append, so
// that a turn of the event loop, its paint and timers included, stays near
// 20 ms; parts below 64 KiB would spend more on the document's work per
// insertion than on the text.
constexpr qint64 PartTargetNs = 15'000'000;
constexpr std::int64_t MinPartBytes = 64 << 10;
constexpr std::int64_t MaxPartBytes = 4 << 20;
constexpr std::int64_t SecondPartBytes = 256 << 10;
constexpr std::int64_t MiB = 1 << 20;
// The user state of a line that continues a broken one; lines start at -1.
constexpr int ContinuedLine = 1;

}  // namespace

// Between the loading's thread and the window's: one part at most on its
// way to the window, and the size the window asks of the next.
class TextFileLoader::Handover {
public:
    /// The thread's: waits until the window has taken the part handed over
    /// before, and counts the next as handed over; false once the loading
    /// has been stopped.
    bool waitForRoom() {
        std::unique_lock hold(m_mutex);
        m_taken.wait(hold, [this] { return !m_inFlight || m_stopped; });
        if (m_stopped) return false;
        m_inFlight = true;
        return true;
    }
    std::int64_t nextBytes() {
        const std::lock_guard hold(m_mutex);
        return m_nextBytes;
    }
    /// The window's: the part is in; the next is to hold `nextBytes`.
    void taken(std::int64_t nextBytes) {
        {
            const std::lock_guard hold(m_mutex);
            m_inFlight = false;
            m_nextBytes = nextBytes;
        }
        m_taken.notify_one();
    }
    void stop() {
        {
            const std::lock_guard hold(m_mutex);
            m_stopped = true;
        }
        m_taken.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_taken;
    bool m_inFlight = false;                     // guarded by m_mutex
    bool m_stopped = false;                      // guarded by m_mutex
    std::int64_t m_nextBytes = SecondPartBytes;  // guarded by m_mutex
};

TextFileLoader::TextFileLoader(QPlainTextEdit* editor, Limits limits, QObject* parent)
    : QObject(parent), m_editor(editor), m_limits(limits), m_partBytes(SecondPartBytes) {
    m_appendLater.setSingleShot(true);
    m_appendLater.setInterval(0);
    connect(&m_appendLater, &QTimer::timeout, this, &TextFileLoader::appendPart);
}

TextFileLoader::~TextFileLoader() { stop(); }

void TextFileLoader::start(const std::string& path, std::size_t archiveLength) {
    // No undo steps for the loading: they would hold a second copy of the text.
    m_editor->document()->setUndoRedoEnabled(false);
    m_loading = true;
    m_handover = std::make_shared<Handover>();
    m_reading = Reading::start(this, [path, archiveLength, limits = m_limits,
                                      handover = m_handover](const Reading::Pointer& reading) {
        const auto fail = [&reading](const QString& failure, bool cannotOpen) {
            Reading::post(reading, [failure, cannotOpen](TextFileLoader* loader,
                                                         const Reading::Pointer& from) {
                loader->fail(from, failure, cannotOpen);
            });
        };
        TextFileParts parts(limits);
        try {
            if (!parts.open(path, archiveLength)) {
                fail(QString::fromStdString(parts.failure()), true);
                return;
            }
            TextPart part = parts.first();
            if (part.facts.readFailed && parts.nothingRead()) {
                fail(QStringLiteral("Read error"), false);
                return;
            }
            for (;;) {
                if (!handover->waitForRoom()) return;
                const bool last = part.last;
                Reading::post(reading,
                              [part = std::move(part)](TextFileLoader* loader,
                                                       const Reading::Pointer& from) mutable {
                                  loader->handedOver(from, part);
                              });
                if (last) return;
                part = parts.next(handover->nextBytes());
            }
        } catch (...) {
            // Memory that cannot be had for a part, or a failure raised while
            // reading: the loading ends with what came in.
            if (parts.nothingRead()) {
                fail(QStringLiteral("Read error"), false);
                return;
            }
            TextPart end;
            end.last = true;
            end.facts.readFailed = true;
            if (!handover->waitForRoom()) return;
            Reading::post(reading, [end = std::move(end)](TextFileLoader* loader,
                                                          const Reading::Pointer& from) mutable {
                loader->handedOver(from, end);
            });
        }
    });
    if (!m_reading) {
        m_loading = false;
        m_answered = true;
        m_failure = QStringLiteral("No thread could be started to read it");
    }
}

void TextFileLoader::stop() {
    m_loading = false;
    m_appendLater.stop();
    m_part = TextPart();
    if (!m_reading) return;
    m_reading->letGo();
    m_handover->stop();
    m_reading.reset();
    m_handover.reset();
}

void TextFileLoader::fail(const Reading::Pointer& reading, const QString& failure,
                          bool cannotOpen) {
    if (reading != m_reading) return;
    m_failure = failure;
    m_cannotOpen = cannotOpen;
    finish();
}

void TextFileLoader::handedOver(const Reading::Pointer& reading, TextPart& part) {
    if (reading != m_reading) return;
    m_part = std::move(part);
    // The first part goes in at once, for the first screen; the others from
    // a timer, as the other timers' turns come: parts taken as they are
    // handed over could go in two to a turn of the event loop, the status
    // line's refresh waiting for both.
    if (m_answered)
        m_appendLater.start();
    else
        appendPart();
}

void TextFileLoader::appendPart() {
    TextPart part = std::exchange(m_part, {});
    QElapsedTimer clock;
    clock.start();
    if (!part.text.isEmpty()) append(part.text, part.continuedLines);
    m_facts = part.facts;
    if (part.last) {
        finish();
        return;
    }
    // Halfway towards the size that would have taken the target time.
    if (part.bytes > 0) {
        const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
        const std::int64_t suggested = part.bytes * PartTargetNs / took;
        m_partBytes =
            std::clamp<std::int64_t>((part.bytes + suggested) / 2, MinPartBytes, MaxPartBytes);
    }
    m_handover->taken(m_partBytes);
    const bool first = !std::exchange(m_answered, true);
    emit appended();
    if (first) emit answered();
}

void TextFileLoader::finish() {
    stop();
    QTextDocument* document = m_editor->document();
    document->setUndoRedoEnabled(true);
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    const bool first = !std::exchange(m_answered, true);
    emit appended();
    if (first) emit answered();
    emit finished();
}

void TextFileLoader::append(const QString& text, const std::vector<int>& continuedLines) {
    QTextDocument* document = m_editor->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int firstChanged = document->blockCount() - 1;
    const bool wasEmpty = document->isEmpty();
    {
        // At every change the layout has the whole view repainted, text added
        // below it too, and the control lays out the last screen of the text
        // to size its scroll range. Laying out and painting a line shapes all
        // its text, for a screen of long lines many milliseconds: per part,
        // that would take longer than the loading itself.
        const QSignalBlocker quiet(layout);
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        end.insertText(text);
    }
    // The caret stays at the start, where the text went in.
    if (wasEmpty) m_editor->setTextCursor(QTextCursor(document));
    for (const int line : continuedLines)
        document->findBlockByNumber(line).setUserState(ContinuedLine);
    // Meanwhile the range goes by lines; the exact one follows at the end.
    m_editor->verticalScrollBar()->setRange(0, std::max(0, document->lineCount() - 1));
    const QPoint bottomOfView(0, m_editor->viewport()->height());
    if (firstChanged <= m_editor->cursorForPosition(bottomOfView).blockNumber())
        m_editor->viewport()->update();
}

QString TextFileLoader::notice() const {
    QStringList parts;
    if (m_loading) parts << QStringLiteral("Loading...");
    // As the matching-lines window says it.
    if (m_cannotOpen) parts << QStringLiteral("Cannot read the file: ") + m_failure;
    parts << cutNotices(m_limits, m_facts.pastByteLimit, m_facts.pastLineLimit);
    if (m_facts.brokeLines)
        parts << QStringLiteral("Lines over %1 characters broken").arg(m_limits.maxLineLength);
    if (m_facts.replacedBytes) parts << QStringLiteral("Bytes not UTF-8 shown as \uFFFD");
    if (m_facts.readFailed || (!m_failure.isEmpty() && !m_cannotOpen))
        parts << QStringLiteral("Read error");
    return parts.join(QStringLiteral("; "));
}

QStringList TextFileLoader::cutNotices(const Limits& limits, bool pastByteLimit,
                                       bool pastLineLimit) {
    QStringList parts;
    if (pastByteLimit)
        parts << (limits.maxBytes % MiB == 0
                      ? QStringLiteral("Only the first %1 MiB").arg(limits.maxBytes / MiB)
                      : QStringLiteral("Only the first %1 bytes").arg(limits.maxBytes));
    if (pastLineLimit) parts << QStringLiteral("Only the first %1 lines").arg(limits.maxLines);
    return parts;
}

bool TextFileLoader::continuesLine(const QTextBlock& block) {
    return block.userState() == ContinuedLine;
}
