#pragma once

#include <QString>

class QLocale;

/// The user's conventions for writing a date and a time, as the date fields
/// need them: the order of day, month and year and the two separators.
struct NationalSettings {
    /// A date order the fields cannot lay out (year-day-month and the like).
    static constexpr int OtherOrder = 3;

    int dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day, or OtherOrder
    char dateSeparator = '/';
    char timeSeparator = ':';

    friend bool operator==(const NationalSettings&, const NationalSettings&) = default;
};

/// Reads the settings from Qt date and time format strings ("dd.MM.yy",
/// "h:mm AP"). The order is that of the day, month and year fields; a
/// separator is the first character between two date fields (or between hours
/// and minutes) that is neither a blank, a letter nor a digit. Only ASCII
/// characters are taken: the fields hold one byte per position. Whatever
/// cannot be found keeps its default (order 0, "/", ":").
NationalSettings nationalSettingsFromFormats(const QString& shortDateFormat,
                                             const QString& shortTimeFormat);

/// The settings of `locale`'s short date and time formats; the C and POSIX
/// locale give the defaults.
NationalSettings nationalSettingsOf(const QLocale& locale);

/// The settings of the system locale (LC_ALL, LC_TIME, LANG).
NationalSettings readNationalSettings();
