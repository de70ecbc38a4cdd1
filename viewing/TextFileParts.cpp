#include "TextFileParts.h"

#include <algorithm>

#include "ArchiveMemberReader.h"
#include "FileReader.h"
#include "Utf8Tail.h"

namespace {

// Enough for the first screen of any file.
constexpr std::int64_t FirstPartBytes = 64 << 10;

}  // namespace

TextFileParts::TextFileParts(EditorTextLimits limits)
    : m_limits(limits), m_rules(limits.maxLineLength) {}

TextFileParts::~TextFileParts() = default;

bool TextFileParts::open(const std::string& path, std::size_t archiveLength) {
    m_path = path;
    if (archiveLength > 0) {
        m_member = std::make_unique<ArchiveMemberReader>();
        return m_member->open(m_path, archiveLength);
    }
    m_file = std::make_unique<FileReader>();
    return m_file->openPath(m_path);
}

std::string TextFileParts::failure() const {
    if (m_member) return m_member->openFailure();
    return m_file ? m_file->openFailure() : std::string();
}

std::int64_t TextFileParts::readSome(void* buffer, std::size_t count) {
    return m_member ? m_member->read(buffer, count) : m_file->read(buffer, count);
}

// A member's size is known once its stream has ended, if not before.
std::int64_t TextFileParts::size() const { return m_member ? m_member->size() : m_file->size(); }

void TextFileParts::close() {
    m_file.reset();
    m_member.reset();
}

TextPart TextFileParts::first() {
    TextPart part = next(FirstPartBytes);
    if (part.last || m_bytesRead < size()) return part;
    // Whole, unless the file has grown: the next read tells.
    TextPart rest = next(FirstPartBytes);
    part.text += rest.text;
    part.continuedLines.insert(part.continuedLines.end(), rest.continuedLines.begin(),
                               rest.continuedLines.end());
    part.bytes += rest.bytes;
    part.last = rest.last;
    part.facts = rest.facts;
    return part;
}

TextPart TextFileParts::next(std::int64_t bytes) {
    TextPart part;
    if (!isOpen()) {  // past the last part
        part.last = true;
        part.facts = m_facts;
        return part;
    }
    const std::int64_t count = std::min(bytes, m_limits.maxBytes - m_bytesRead);
    std::int64_t got = 0;
    if (count > 0) {
        m_buffer.resize(static_cast<qsizetype>(count));
        got = readSome(m_buffer.data(), static_cast<std::size_t>(count));
        // The end before the size the file had when it was opened: it shrank,
        // and what was there is no longer to be had.
        if (got == 0 && m_bytesRead < size()) m_facts.readFailed = true;
    } else {
        char probe;
        m_facts.pastByteLimit = readSome(&probe, 1) > 0;
    }
    if (got < 0) {
        m_facts.readFailed = true;
        got = 0;
    }
    const bool last = got == 0;
    m_bytesRead += got;
    part.bytes = got;

    QByteArrayView read(m_buffer.constData(), static_cast<qsizetype>(got));
    QByteArray joined;
    if (!m_pendingBytes.isEmpty()) {
        joined = m_pendingBytes;
        joined.append(read);
        read = joined;
    }
    // At the byte limit, a character that the cut splits goes with the rest.
    const auto tail = static_cast<qsizetype>(
        last && !m_facts.pastByteLimit
            ? 0
            : incompleteUtf8Tail(read.data(), static_cast<std::size_t>(read.size())));
    const QByteArrayView whole = read.first(read.size() - tail);
    part.text = shape(QString::fromUtf8(whole), last, part.continuedLines);
    m_pendingBytes = read.last(tail).toByteArray();
    // Checked until the first part that is not UTF-8 (a test that costs far
    // less than decoding); what follows the last line shown does not count.
    if (!m_facts.replacedBytes && !whole.isValidUtf8() &&
        (!m_facts.pastLineLimit || part.text.contains(QChar::ReplacementCharacter)))
        m_facts.replacedBytes = true;
    part.last = last || m_facts.pastLineLimit;
    if (part.last) {
        // Nothing more is read: the file and the memory go now.
        close();
        m_buffer = QByteArray();
        m_pendingBytes.clear();
    }
    part.facts = m_facts;
    return part;
}

QString TextFileParts::shape(const QString& decoded, bool last, std::vector<int>& continuedLines) {
    QString text = decoded;
    qsizetype from = 0;
    if (m_pendingReturn) {  // the rules have taken it already
        text.prepend(u'\r');
        m_pendingReturn = false;
        from = 1;
    }
    if (m_lines == m_limits.maxLines) {  // the last line allowed has ended
        m_facts.pastLineLimit = !text.isEmpty();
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
            m_facts.pastLineLimit = true;
            break;
        }
        if (step.endsLine) {
            if (++m_lines == m_limits.maxLines) {
                // Cut only if anything follows, here or in the next part.
                end = i + 1;
                m_facts.pastLineLimit = end < text.size();
                break;
            }
            continue;
        }
        if (step.breaksBefore) {
            broken.append(QStringView(text).mid(copied, i - copied));
            broken.append(u'\n');
            copied = i;
            m_facts.brokeLines = true;
            if (++m_lines == m_limits.maxLines) {
                m_facts.pastLineLimit = true;
                end = i;
                break;
            }
            continuedLines.push_back(m_lines);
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
