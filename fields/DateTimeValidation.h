#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "DateTimeMask.h"
#include "NationalSettings.h"
#include "SystemClock.h"

/// Lengths of the months 1-12 in a common year.
inline constexpr std::int16_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/// Days in `Month` of `Year`: February has 29 in every year divisible by 4
/// (2100 included; the packed format ends in 2107). A month outside 1-12 has
/// no days.
std::int16_t GetDays(int Month, int Year);

/// Where the day, month and year slots begin in the ten-character date part
/// (SDay, SMonth, SYear, 1-based), and the field position reported when that
/// slot is bad (BDay, BMonth, BYear: the slot's first position in the field).
struct DateSlots {
    int SDay, SMonth, SYear;
    int BDay, BMonth, BYear;
};

/// The slots of date order 0, 1 or 2.
DateSlots dateSlots(int dateOrder);

/// What leaving a date field with a given text comes to.
struct DateTimeEntry {
    /// 1-based position of the first offending character; 0 when the text was
    /// accepted or is the bare template.
    int BadChar = 0;
    /// The text gave a moment: the field's bound is on with `value`.
    bool inForce = false;
    /// The text the field shows from now on (16 characters), when in force.
    std::string normalForm;
    /// The moment packed as a file date/time, seconds 0, when in force.
    std::uint32_t value = 0;
};

/// Validates the text of a date field: completes what is left out from
/// midnight and `today`, checks every part, and gives either the first bad
/// position or the normal form and packed value. The bare template gives
/// nothing, which switches the bound off. A text shorter than 16 characters
/// reads as if the template filled the rest; a longer one is bad at
/// position 17. The fixed positions (the time separator, the blank after the
/// time, the date separators) must hold the template's characters.
DateTimeEntry validateDateTime(std::string_view text, const DateFieldLayout& layout,
                               LocalDate today);

/// A text given whole (UTF-8) as a date field holds it: one byte per
/// character, so that positions count characters; a character the field
/// cannot hold (anything but ASCII, or a byte that begins no UTF-8
/// character) becomes DEL, which no position accepts.
std::string dateFieldText(std::string_view utf8);

/// True when both bounds are on and After is later than Before: the two
/// fields then exchange their texts and values.
constexpr bool boundsReversed(bool checkAfter, std::uint32_t after, bool checkBefore,
                              std::uint32_t before) {
    return checkAfter && checkBefore && after > before;
}

/// Where the date fields take the national settings and today's date from.
/// The program uses the system's; tests fix both.
struct DateTimeSources {
    NationalSettings national;
    std::function<LocalDate()> today = systemclock::today;

    /// The system locale's settings, read now, and the system clock.
    static DateTimeSources system();
};
