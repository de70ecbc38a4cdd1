#include "DateTimeValidation.h"

#include <cstdio>

#include "PackedDateTime.h"

namespace {

constexpr int FirstYear = 1980;
constexpr int LastYear = 2107;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits with blanks around it ("_9", "15", "__99").
int numberIn(std::string_view slot) {
    int value = 0;
    for (char c : slot)
        if (isDigit(c)) value = value * 10 + (c - '0');
    return value;
}

bool isEmptySlot(std::string_view slot) {
    return slot.find_first_not_of(' ') == std::string_view::npos;
}

DateTimeEntry badAt(int position) {
    DateTimeEntry entry;
    entry.BadChar = position;
    return entry;
}

std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

std::int16_t GetDays(int Month, int Year) {
    if (Month < 1 || Month > 12) return 0;
    return static_cast<std::int16_t>(Days[Month - 1] + (Month == 2 && Year % 4 == 0 ? 1 : 0));
}

DateSlots dateSlots(int dateOrder) {
    switch (dateOrder) {
        case 0:
            return {4, 1, 7, 10, 7, 13};
        case 2:
            return {9, 6, 1, 15, 12, 7};
        default:
            return {1, 4, 7, 7, 10, 13};
    }
}

DateTimeEntry validateDateTime(std::string_view text, const DateFieldLayout& layout,
                               LocalDate today) {
    const std::string& DTTemplate = layout.DTTemplate;
    const char T = layout.national.timeSeparator;
    const char D = layout.national.dateSeparator;
    if (text == DTTemplate) return {};
    if (text.size() > static_cast<std::size_t>(DateFieldLength)) return badAt(DateFieldLength + 1);
    // What is left out reads as the empty field shows it.
    std::string t(text);
    t += DTTemplate.substr(t.size());
    const auto at = [&t](int position) { return t[static_cast<std::size_t>(position - 1)]; };

    // Time part, positions 1-5. Nothing typed there means midnight.
    std::string TimeStr = t.substr(0, 5);
    int Hrs = 0;
    int Mins = 0;
    if (TimeStr == DTTemplate.substr(0, 5)) {
        TimeStr = std::string("00") + T + "00";
    } else {
        for (int position : {2, 3, 4, 5})
            if (at(position) == ' ') return badAt(position);
        // Typing puts only digits and blanks here; a text from elsewhere may not.
        if (!isDigit(at(1)) && at(1) != ' ') return badAt(1);
        if (!isDigit(at(2))) return badAt(2);
        if (at(3) != T) return badAt(3);
        for (int position : {4, 5})
            if (!isDigit(at(position))) return badAt(position);
        Hrs = numberIn(TimeStr.substr(0, 2));
        Mins = numberIn(TimeStr.substr(3, 2));
        if (Hrs > 23) return badAt(1);
        if (Mins > 59) return badAt(4);
        if (TimeStr[0] == ' ') TimeStr[0] = '0';
    }
    // Typing cannot touch the fixed characters; a text given whole must hold
    // the template's there (the blank here, the separators in the date).
    if (at(6) != DTTemplate[5]) return badAt(6);

    // Date part, positions 7-16 (date positions 1-10).
    const std::string DateStr = t.substr(6, 10);
    const auto dateAt = [&DateStr](int position) {
        return DateStr[static_cast<std::size_t>(position - 1)];
    };
    const DateSlots s = dateSlots(layout.national.dateOrder);
    int Day = today.day;
    int Month = today.month;
    int Year = today.year;
    if (DateStr != DTTemplate.substr(6, 10)) {
        for (int position = 7; position <= DateFieldLength; ++position)
            if (datecaret::isFixed(layout.DTMask, position) &&
                at(position) != DTTemplate[position - 1])
                return badAt(position);
        // Blanks may stand before and after the typed part, never inside it.
        int i = 1;
        while (i <= 10 && (dateAt(i) == ' ' || dateAt(i) == D)) ++i;
        while (i <= 10 && dateAt(i) != ' ') ++i;
        for (int j = i; j <= 10; ++j)
            if (dateAt(j) != ' ' && dateAt(j) != D) return badAt(i + 6);

        const std::string_view date(DateStr);
        const std::string_view DayStr = date.substr(static_cast<std::size_t>(s.SDay - 1), 2);
        const std::string_view MonthStr = date.substr(static_cast<std::size_t>(s.SMonth - 1), 2);
        const std::string_view YearStr = date.substr(static_cast<std::size_t>(s.SYear - 1), 4);
        // A slot holds digits and blanks only (a separator typed into a slot
        // cannot come from the keyboard, but can from a text given whole).
        for (int position = 1; position <= 10; ++position) {
            const bool inSlot = (position >= s.SDay && position < s.SDay + 2) ||
                                (position >= s.SMonth && position < s.SMonth + 2) ||
                                (position >= s.SYear && position < s.SYear + 4);
            if (inSlot && !isDigit(dateAt(position)) && dateAt(position) != ' ')
                return badAt(position + 6);
        }

        if (!isEmptySlot(DayStr)) Day = numberIn(DayStr);
        if (!isEmptySlot(MonthStr) && isEmptySlot(DayStr)) return badAt(s.BDay);
        if (!isEmptySlot(MonthStr)) Month = numberIn(MonthStr);
        if (!isEmptySlot(YearStr) && isEmptySlot(DayStr)) return badAt(s.BDay);
        if (!isEmptySlot(YearStr) && isEmptySlot(MonthStr)) return badAt(s.BMonth);
        if (!isEmptySlot(YearStr)) {
            Year = numberIn(YearStr);
            if (Year < FirstYear || Year > LastYear) Year += Year < 80 ? 2000 : 1900;
        }
    }
    // Also for a date taken whole from today: a clock outside the packed
    // range gives no bound rather than a wrapped one.
    if (Year < FirstYear || Year > LastYear) return badAt(s.BYear);
    // A month or day of 0 is no date; it is refused at its slot, like one
    // that is too large, and no month outside 1-12 is looked up.
    if (Month < 1 || Month > 12) return badAt(s.BMonth);
    if (Day < 1 || Day > GetDays(Month, Year)) return badAt(s.BDay);

    char year[8];
    std::snprintf(year, sizeof year, "%04d", Year);
    std::string normalDate;
    switch (layout.national.dateOrder) {
        case 0:
            normalDate = twoDigits(Month) + D + twoDigits(Day) + D + year;
            break;
        case 2:
            normalDate = year + (D + twoDigits(Month)) + D + twoDigits(Day);
            break;
        default:
            normalDate = twoDigits(Day) + D + twoDigits(Month) + D + year;
            break;
    }

    DateTimeEntry entry;
    entry.inForce = true;
    entry.normalForm = TimeStr + ' ' + normalDate;
    entry.value = packed::pack(Year, Month, Day, Hrs, Mins);
    return entry;
}

std::string dateFieldText(std::string_view utf8) {
    constexpr char Unheld = '\x7f';
    std::string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A character of 2 to 4 bytes stands in one position; a byte that
        // begins no such character stands in one of its own.
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 1;
        std::size_t k = 1;
        while (k < length && i + k < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + k]) & 0xc0) == 0x80)
            ++k;
        text += Unheld;
        i += k == length ? length : 1;
    }
    return text;
}

DateTimeSources DateTimeSources::system() { return {readNationalSettings(), systemclock::today}; }
