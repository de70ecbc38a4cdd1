#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// Pixel widths of lines, cheap enough to take for every line a search lists
/// or a file's matching lines give: measuring each line with the font's
/// shaping costs about 10 us, a tenth of a second per 10,000 lines. The gauge
/// sums each character's advance from a table instead. Kerning and ligatures
/// only narrow a line, so the sum is never less than the drawn width and a
/// scroll range taken from it reaches the end of every line.
class LineWidthGauge {
public:
    explicit LineWidthGauge(const QFont& font);

    /// The width of a line given as its bytes (UTF-8, invalid bytes drawn as
    /// replacement characters).
    qreal width(std::string_view bytes);
    /// The width of a part of a line cut between two characters: the same
    /// measure, so the parts of a line add up to its width.
    qreal span(std::string_view bytes);

private:
    // Advances in 1/64 pixel: whole numbers add faster than floating point.
    using Fixed = std::int64_t;
    Fixed measure(std::string_view bytes);
    Fixed advance(char32_t codePoint);

    QFontMetricsF m_metrics;
    std::array<Fixed, 256> m_byte{};  // ASCII advances; bytes from 0x80 up count 0 here
    QHash<char32_t, Fixed> m_other;   // filled as characters turn up
    // Consecutive results mostly share their directory: its width is kept.
    std::string m_directory;
    Fixed m_directoryWidth = 0;
};
