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

#include "FileReader.h"
#include "Utf8Tail.h"

namespace {

// Enough for the first screen of any file, read before the window shows.
constexpr std::int64_t FirstPartBytes = 64 << 10;
// Each slice reads what the last one suggests takes this long to append;
// parts below 64 KiB would spend more on the document's work per insertion
// than on the text.
constexpr qint64 SliceTargetNs = 20'000'000;
constexpr std::int64_t MinSliceBytes = 64 << 10;
constexpr std::int64_t MaxSliceBytes = 4 << 20;
constexpr std::int64_t FirstSliceBytes = 256 << 10;
constexpr std::int64_t MiB = 1 << 20;
// The user state of a line that continues a broken one; lines start at -1.
constexpr int ContinuedLine = 1;

}  // namespace

TextFileLoader::TextFileLoader(QPlainTextEdit* editor, Limits limits, QObject* parent)
    : QObject(parent), m_editor(editor), m_limits(limits), m_rules(limits.maxLineLength) {
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &TextFileLoader::loadSlice);
}

TextFileLoader::~TextFileLoader() = default;

bool TextFileLoader::start(const std::string& path) {
    m_file = std::make_unique<FileReader>();
    if (!m_file->openPath(path)) {
        m_failure = QString::fromStdString(m_file->openFailure());
        m_file.reset();
        return false;
    }
    // No undo steps for the loading: they would hold a second copy of the text.
    m_editor->document()->setUndoRedoEnabled(false);
    bool more = loadPart(FirstPartBytes);
    // A file that the first part holds whole is whole before the window shows.
    if (more && m_bytesRead >= m_file->size()) more = loadPart(FirstPartBytes);
    if (m_readFailed && m_bytesRead == 0) {
        m_failure = QStringLiteral("Read error");
        m_readFailed = false;
        stop();
        return false;
    }
    if (more) {
        m_sliceBytes = FirstSliceBytes;
        m_slices.start();
    } else {
        finish();
    }
    return true;
}

void TextFileLoader::stop() {
    m_slices.stop();
    m_file.reset();
    m_buffer = QByteArray();
    m_pendingBytes.clear();
}

void TextFileLoader::finish() {
    stop();
    QTextDocument* document = m_editor->document();
    document->setUndoRedoEnabled(true);
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    emit finished();
}

void TextFileLoader::loadSlice() {
    QElapsedTimer clock;
    clock.start();
    const bool more = loadPart(m_sliceBytes);
    const qint64 took = std::max<qint64>(clock.nsecsElapsed(), 1);
    // Halfway towards the size that would have taken the target time.
    const std::int64_t suggested = m_sliceBytes * SliceTargetNs / took;
    m_sliceBytes =
        std::clamp<std::int64_t>((m_sliceBytes + suggested) / 2, MinSliceBytes, MaxSliceBytes);
    if (!more) finish();
}

bool TextFileLoader::loadPart(std::int64_t bytes) {
    const std::int64_t count = std::min(bytes, m_limits.maxBytes - m_bytesRead);
    std::int64_t got = 0;
    if (count > 0) {
        m_buffer.resize(static_cast<qsizetype>(count));
        got = m_file->read(m_buffer.data(), static_cast<std::size_t>(count));
    } else {
        char probe;
        m_cutBytes = m_file->read(&probe, 1) > 0;
    }
    if (got < 0) {
        m_readFailed = true;
        got = 0;
    }
    const bool last = got == 0;
    m_bytesRead += got;

    QByteArrayView part(m_buffer.constData(), static_cast<qsizetype>(got));
    QByteArray joined;
    if (!m_pendingBytes.isEmpty()) {
        joined = m_pendingBytes;
        joined.append(part);
        part = joined;
    }
    // At the byte limit, a character that the cut splits goes with the rest.
    const auto tail = static_cast<qsizetype>(
        last && !m_cutBytes
            ? 0
            : incompleteUtf8Tail(part.data(), static_cast<std::size_t>(part.size())));
    const QByteArrayView whole = part.first(part.size() - tail);
    const QString text = shape(QString::fromUtf8(whole), last);
    m_pendingBytes = part.last(tail).toByteArray();
    // Checked until the first part that is not UTF-8 (a test that costs far
    // less than decoding); what follows the last line shown does not count.
    if (!m_replacedBytes && !whole.isValidUtf8() &&
        (!m_cutLines || text.contains(QChar::ReplacementCharacter)))
        m_replacedBytes = true;
    if (!text.isEmpty()) append(text);
    return !last && !m_cutLines;
}

void TextFileLoader::append(const QString& text) {
    QTextDocument* document = m_editor->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int firstChanged = document->blockCount() - 1;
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
    for (const int line : m_continuedLines)
        document->findBlockByNumber(line).setUserState(ContinuedLine);
    m_continuedLines.clear();
    // Meanwhile the range goes by lines; the exact one follows at the end.
    m_editor->verticalScrollBar()->setRange(0, std::max(0, document->lineCount() - 1));
    const QPoint bottomOfView(0, m_editor->viewport()->height());
    if (firstChanged <= m_editor->cursorForPosition(bottomOfView).blockNumber())
        m_editor->viewport()->update();
}

QString TextFileLoader::shape(const QString& decoded, bool last) {
    QString text = decoded;
    qsizetype from = 0;
    if (m_pendingReturn) {  // the rules have taken it already
        text.prepend(u'\r');
        m_pendingReturn = false;
        from = 1;
    }
    if (m_lines == m_limits.maxLines) {  // the last line allowed has ended
        m_cutLines = !text.isEmpty();
        return {};
    }
    QString broken;        // used once a line is broken
    qsizetype copied = 0;  // text up to here is in `broken`
    qsizetype end = text.size();
    for (qsizetype i = from; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (m_rules.takePlain(c)) continue;
        // Characters are counted, not code units: the low half of a pair
        // goes with its high half.
        if (QChar::isLowSurrogate(c)) continue;
        const EditorLineRules::Step step = m_rules.next(QChar::isHighSurrogate(c) ? 0x10000 : c);
        if (step.endedBefore && ++m_lines == m_limits.maxLines) {
            // The CR before ended the last line allowed, and this follows it.
            end = i;
            m_cutLines = true;
            break;
        }
        if (step.endsLine) {
            if (++m_lines == m_limits.maxLines) {
                // Cut only if anything follows, here or in the next part.
                end = i + 1;
                m_cutLines = end < text.size();
                break;
            }
            continue;
        }
        if (step.breaksBefore) {
            broken.append(QStringView(text).mid(copied, i - copied));
            broken.append(u'\n');
            copied = i;
            m_brokeLines = true;
            if (++m_lines == m_limits.maxLines) {
                m_cutLines = true;
                end = i;
                break;
            }
            m_continuedLines.push_back(m_lines);
        }
    }
    // A CR that ends the part: a LF in the next part would make one line end
    // of the two, so the CR waits to be appended with it.
    if (end == text.size() && m_rules.returnHeld()) {
        if (!last) {
            m_pendingReturn = true;
            end = text.size() - 1;
        } else if (m_rules.settleReturn()) {
            ++m_lines;
        }
    }
    if (broken.isEmpty()) {
        text.truncate(end);
        return text;
    }
    broken.append(QStringView(text).mid(copied, end - copied));
    return broken;
}

QString TextFileLoader::notice() const {
    QStringList parts;
    if (loading()) parts << QStringLiteral("Loading...");
    parts << cutNotices(m_limits, m_cutBytes, m_cutLines);
    if (m_brokeLines)
        parts << QStringLiteral("Lines over %1 characters broken").arg(m_limits.maxLineLength);
    if (m_replacedBytes) parts << QStringLiteral("Bytes not UTF-8 shown as \uFFFD");
    if (m_readFailed) parts << QStringLiteral("Read error");
    return parts.join(QStringLiteral("; "));
}

QStringList TextFileLoader::cutNotices(const Limits& limits, bool cutBytes, bool cutLines) {
    QStringList parts;
    if (cutBytes)
        parts << (limits.maxBytes % MiB == 0
                      ? QStringLiteral("Only the first %1 MiB").arg(limits.maxBytes / MiB)
                      : QStringLiteral("Only the first %1 bytes").arg(limits.maxBytes));
    if (cutLines) parts << QStringLiteral("Only the first %1 lines").arg(limits.maxLines);
    return parts;
}

bool TextFileLoader::continuesLine(const QTextBlock& block) {
    return block.userState() == ContinuedLine;
}
