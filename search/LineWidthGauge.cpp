/*
 * Measures text in one font by adding up the advances of its single characters: ASCII from a table
 * filled on construction, others measured once and remembered in m_other.
 */
#include "LineWidthGauge.h"

#include <QByteArray>
#include <QFile>
#include <QString>

LineWidthGauge::LineWidthGauge(const QFont& font) : m_metrics(font) {
    for (char32_t c = 0; c < m_ascii.size(); ++c) m_ascii[c] = advance(c);
}

qreal LineWidthGauge::advance(char32_t codePoint) {
    const auto known = m_other.constFind(codePoint);
    if (known != m_other.constEnd()) return *known;
    const qreal width = m_metrics.horizontalAdvance(QString::fromUcs4(&codePoint, 1));
    m_other.insert(codePoint, width);
    return width;
}

qreal LineWidthGauge::width(std::string_view bytes) {
    qreal sum = 0;
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The bytes before this one are all ASCII, so the cut splits no character: of "a/é.txt"
        // two bytes come from the table and the rest is decoded.
        if (byte >= 0x80) break;
        sum += m_ascii[byte];
    }
    if (i == bytes.size()) return sum;
    // The rest as the list shows it.
    const QString rest = QFile::decodeName(
        QByteArray::fromRawData(bytes.data() + i, static_cast<qsizetype>(bytes.size() - i)));
    for (const char32_t c : rest.toUcs4()) sum += c < m_ascii.size() ? m_ascii[c] : advance(c);
    return sum;
}
