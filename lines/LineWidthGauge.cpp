/*
 * Sums per-character advances as whole 1/64 pixels, dividing back to pixels only on return. ASCII
 * advances are tabled at construction; other characters are measured by the font metrics once,
 * then remembered. Successive width() calls share the last directory's sum, so even measuring
 * changes the object's state.
 */
#include "LineWidthGauge.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstring>

namespace {
constexpr qreal FixedUnit = 64.0;
}

LineWidthGauge::LineWidthGauge(const QFont& font) : m_metrics(font) {
    for (char32_t c = 0; c < 0x80; ++c) m_byte[c] = advance(c);
}

LineWidthGauge::Fixed LineWidthGauge::advance(char32_t codePoint) {
    const auto known = m_other.constFind(codePoint);
    if (known != m_other.constEnd()) return *known;
    const qreal width = m_metrics.horizontalAdvance(QString::fromUcs4(&codePoint, 1));
    // Rounded up, so a sum never falls below its advances: 7.3 pixels is 467.2 units, kept as 468.
    const auto fixed = static_cast<Fixed>(std::ceil(width * FixedUnit));
    m_other.insert(codePoint, fixed);
    return fixed;
}

LineWidthGauge::Fixed LineWidthGauge::measure(std::string_view bytes) {
    Fixed sum = 0;
    unsigned char seen = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        sum += m_byte[byte];
        seen |= byte;
    }
    // The bytes' OR has its top bit set if any byte was non-ASCII; the first sum, which counted
    // those as 0, is then dropped.
    if (!(seen & 0x80)) return sum;
    // Not all ASCII: the characters as the list shows them.
    sum = 0;
    const QString text = QFile::decodeName(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    for (const char32_t c : text.toUcs4()) sum += c < 0x80 ? m_byte[c] : advance(c);
    return sum;
}

qreal LineWidthGauge::width(std::string_view bytes) {
    const std::size_t kept = m_directory.size();
    // A further slash means a deeper directory: after "a/", "a/b" reuses the width but "a/b/c"
    // splits anew.
    const bool sameDirectory = kept > 0 && bytes.size() > kept &&
                               std::memcmp(bytes.data(), m_directory.data(), kept) == 0 &&
                               bytes.find('/', kept) == std::string_view::npos;
    if (!sameDirectory) {
        // Split after the last slash: a multi-byte character never spans it.
        const std::size_t slash = bytes.rfind('/');
        const std::size_t split = slash == std::string_view::npos ? 0 : slash + 1;
        m_directory.assign(bytes.substr(0, split));
        m_directoryWidth = measure(m_directory);
    }
    return (m_directoryWidth + measure(bytes.substr(m_directory.size()))) / FixedUnit;
}

qreal LineWidthGauge::span(std::string_view bytes) { return measure(bytes) / FixedUnit; }
