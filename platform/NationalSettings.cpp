#include "NationalSettings.h"

#include <QLocale>
#include <vector>

namespace {

// One piece of a Qt format string: a run of one pattern letter, or one
// literal character (quoted text, or anything that is not a letter).
struct FormatPiece {
    QChar letter;  // null for a literal
    int count = 0;
    QChar literal;
};

std::vector<FormatPiece> splitFormat(const QString& format) {
    std::vector<FormatPiece> pieces;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                pieces.push_back({QChar(), 0, c});  // '' is a quote character
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted || !c.isLetter()) {
            pieces.push_back({QChar(), 0, c});
        } else if (!pieces.empty() && pieces.back().letter == c) {
            ++pieces.back().count;
        } else {
            pieces.push_back({c, 1, QChar()});
        }
    }
    return pieces;
}

// A character that can separate two fields: printable ASCII that is neither
// a blank, a letter nor a digit. Marks such as U+200F (right-to-left) are
// passed over; they are invisible and take no place in a field.
bool isSeparator(QChar c) {
    const char16_t u = c.unicode();
    return u > u' ' && u < 0x7f && !c.isLetterOrNumber();
}

enum class DatePart { None, Day, Month, Year };

DatePart datePartOf(const FormatPiece& piece) {
    if (piece.letter == u'd' && piece.count <= 2) return DatePart::Day;  // ddd, dddd: weekday names
    if (piece.letter == u'M') return DatePart::Month;
    if (piece.letter == u'y') return DatePart::Year;
    return DatePart::None;
}

// The first separator between a piece that `isFirst` accepts and a later one
// that `isSecond` accepts, with no piece of the first kind between them; 0 if none.
template <typename IsFirst, typename IsSecond>
char separatorBetween(const std::vector<FormatPiece>& pieces, IsFirst isFirst, IsSecond isSecond) {
    bool afterFirst = false;
    char candidate = 0;
    for (const FormatPiece& piece : pieces) {
        if (piece.letter.isNull()) {
            if (afterFirst && candidate == 0 && isSeparator(piece.literal))
                candidate = static_cast<char>(piece.literal.unicode());
            continue;
        }
        if (afterFirst && isSecond(piece) && candidate != 0) return candidate;
        if (isFirst(piece)) {
            afterFirst = true;
            candidate = 0;
        }
    }
    return 0;
}

int dateOrderOf(const std::vector<FormatPiece>& pieces, int fallback) {
    std::vector<DatePart> order;
    for (const FormatPiece& piece : pieces) {
        const DatePart part = datePartOf(piece);
        if (part == DatePart::None) continue;
        bool seen = false;
        for (DatePart p : order) seen = seen || p == part;
        if (!seen) order.push_back(part);
    }
    if (order.size() != 3) return fallback;
    if (order[0] == DatePart::Month && order[1] == DatePart::Day) return 0;
    if (order[0] == DatePart::Day && order[1] == DatePart::Month) return 1;
    if (order[0] == DatePart::Year && order[1] == DatePart::Month) return 2;
    return NationalSettings::OtherOrder;
}

}  // namespace

NationalSettings nationalSettingsFromFormats(const QString& shortDateFormat,
                                             const QString& shortTimeFormat) {
    NationalSettings settings;
    const std::vector<FormatPiece> date = splitFormat(shortDateFormat);
    settings.dateOrder = dateOrderOf(date, settings.dateOrder);
    const auto isDateField = [](const FormatPiece& p) { return datePartOf(p) != DatePart::None; };
    if (const char c = separatorBetween(date, isDateField, isDateField)) settings.dateSeparator = c;

    const std::vector<FormatPiece> time = splitFormat(shortTimeFormat);
    const auto isHours = [](const FormatPiece& p) { return p.letter == u'h' || p.letter == u'H'; };
    const auto isMinutes = [](const FormatPiece& p) { return p.letter == u'm'; };
    if (const char c = separatorBetween(time, isHours, isMinutes)) settings.timeSeparator = c;
    return settings;
}

NationalSettings nationalSettingsOf(const QLocale& locale) {
    if (locale.language() == QLocale::C) return {};
    return nationalSettingsFromFormats(locale.dateFormat(QLocale::ShortFormat),
                                       locale.timeFormat(QLocale::ShortFormat));
}

NationalSettings readNationalSettings() { return nationalSettingsOf(QLocale::system()); }
