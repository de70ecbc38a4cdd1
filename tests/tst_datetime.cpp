// Date/time entry without a window: national settings from locale formats,
// validation, completion, normal form and packing of a field's text.

#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include "DateTimeMask.h"
#include "DateTimeValidation.h"
#include "NationalSettings.h"

namespace {

// In the tables '_' stands for a blank.
std::string fromTable(const QString& text) { return QString(text).replace('_', ' ').toStdString(); }

// Gives order 0 a slash and the other two orders a hyphen as date separator, so the texts in the
// validation table must be written with these. A number other than 0 or 2 ends up as
// day-month-year.
NationalSettings settingsFor(int order) {
    switch (order) {
        case 0:
            return {0, '/', ':'};
        case 2:
            return {2, '-', ':'};
        default:
            return {1, '-', ':'};
    }
}

// The moment in `value` written as a field shows it.
std::string normalFormOf(std::uint32_t value, const NationalSettings& n) {
    // Undoes the packing with shifts alone, so the expected text does not come from the code under
    // test. From the top: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hours, 6 of
    // minutes. 0x5D9563C0 gives 46, 12, 21, 12 and 30, which is 12:30 on 21 December 2026. The
    // lowest five bits are not shown, so values differing there alone give the same text.
    const int year = static_cast<int>(value >> 25) + 1980;
    const int month = static_cast<int>(value >> 21 & 15);
    const int day = static_cast<int>(value >> 16 & 31);
    char t[8], y[8], m[4], d[4];
    std::snprintf(t, sizeof t, "%02u%c%02u", value >> 11 & 31, n.timeSeparator, value >> 5 & 63);
    std::snprintf(y, sizeof y, "%04d", year);
    std::snprintf(m, sizeof m, "%02d", month);
    std::snprintf(d, sizeof d, "%02d", day);
    const std::string D(1, n.dateSeparator);
    // An order that is neither 0 nor 2 is written day first. A caller has to pass the settings the
    // layout really uses, or the text will not match the field.
    const std::string date = n.dateOrder == 0   ? m + D + d + D + y
                             : n.dateOrder == 2 ? y + D + m + D + d
                                                : d + D + m + D + y;
    return std::string(t) + ' ' + date;
}

}  // namespace

// Runs the entry code from the outside in: formats and locales to settings, then single texts with
// known results, then random texts checked against rules. Qt Test calls a slot once for each row
// of the slot of the same name ending in _data; monthLengths has no table and runs once. The rows
// share no state, so they can be run singly or reordered.
class TestDateTime : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void locales_data();
    void locales();
    void systemLocale_data();
    void systemLocale();
    void validation_data();
    void validation();
    void monthLengths();
    void textGivenWhole_data();
    void textGivenWhole();
    void anyTextGivesAPositionOrItsNormalForm_data();
    void anyTextGivesAPositionOrItsNormalForm();
};

void TestDateTime::formats_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("dateSeparator");
    QTest::addColumn<QString>("timeSeparator");
    QTest::newRow("German day.month.year") << "dd.MM.yy"
                                           << "HH:mm" << 1 << "."
                                           << ":";
    QTest::newRow("US month/day/year, 12-hour clock") << "M/d/yy"
                                                      << "h:mm AP" << 0 << "/"
                                                      << ":";
    QTest::newRow("Swedish year-month-day") << "yyyy-MM-dd"
                                            << "HH:mm" << 2 << "-"
                                            << ":";
    QTest::newRow("Finnish dot between hours and minutes") << "d.M.yyyy"
                                                           << "H.mm" << 1 << "."
                                                           << ".";
    // The separator expected is the dot that directly follows a field, not the blank after it, and
    // the final dot after the day changes nothing.
    QTest::newRow("blanks and dots after fields") << "yy. M. d."
                                                  << "AP h:mm" << 2 << "."
                                                  << ":";
    QTest::newRow("right-to-left marks passed over") << "d\u200f/M\u200f/yyyy"
                                                     << "h:mm AP" << 1 << "/"
                                                     << ":";
    // The time format has nothing but blanks and a quoted letter between its fields, so the
    // expected colon is the default and not something read from the format.
    QTest::newRow("quoted letters are no separator") << "d.MM.yy 'г'."
                                                     << "HH 'h' mm" << 1 << "."
                                                     << ":";
    // In a Qt format two single quotes stand for one literal quote, so here the quote itself is
    // the separator, for the date as for the time.
    QTest::newRow("a quoted quote is one") << "dd''MM''yy"
                                           << "HH''mm" << 1 << "'"
                                           << "'";
    // Taking dddd for the day would still give day-month-year; it is the expected slash that shows
    // the search did not stop at the blank after the weekday.
    QTest::newRow("weekday name is no day field") << "dddd dd/MM/yy"
                                                  << "HH:mm" << 1 << "/"
                                                  << ":";
    QTest::newRow("month name, no separator: the default") << "d MMM yyyy"
                                                           << "HH:mm:ss" << 1 << "/"
                                                           << ":";
    // The order is reported as OtherOrder instead of being replaced at this stage, while the
    // separator is still taken from the format.
    QTest::newRow("an order the fields cannot show")
        << "yyyy/dd/MM"
        << "HH:mm" << NationalSettings::OtherOrder << "/"
        << ":";
    // Day before month is not enough to settle an order: without a year it falls back to 0, yet
    // the dot is kept. Order and separator fall back independently of each other.
    QTest::newRow("no year: order unknown") << "dd.MM."
                                            << "HH:mm" << 0 << "."
                                            << ":";
    QTest::newRow("nothing readable") << ""
                                      << "" << 0 << "/"
                                      << ":";
}

void TestDateTime::formats() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(int, order);
    QFETCH(QString, dateSeparator);
    QFETCH(QString, timeSeparator);
    const NationalSettings n = nationalSettingsFromFormats(date, time);
    QCOMPARE(n.dateOrder, order);
    QCOMPARE(QString(QChar(n.dateSeparator)), dateSeparator);
    QCOMPARE(QString(QChar(n.timeSeparator)), timeSeparator);
}

// The formats Qt has for these locales, whether or not the system has them.
void TestDateTime::locales_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("order");
    // Two characters, the date separator first and the time separator second; fi_FI has a dot for
    // both.
    QTest::addColumn<QString>("separators");
    QTest::newRow("de_DE") << QLocale("de_DE") << 1 << ".:";
    QTest::newRow("en_US") << QLocale("en_US") << 0 << "/:";
    QTest::newRow("sv_SE") << QLocale("sv_SE") << 2 << "-:";
    QTest::newRow("fi_FI") << QLocale("fi_FI") << 1 << "..";
    QTest::newRow("C") << QLocale::c() << 0 << "/:";
}

void TestDateTime::locales() {
    QFETCH(QLocale, locale);
    QFETCH(int, order);
    QFETCH(QString, separators);
    const NationalSettings n = nationalSettingsOf(locale);
    QCOMPARE(n.dateOrder, order);
    QCOMPARE(QString(QChar(n.dateSeparator)) + QChar(n.timeSeparator), separators);
}

// What start-up makes of the environment a user starts the program in.
void TestDateTime::systemLocale_data() {
    // Settings given to the child process, as NAME=value. The expected template is 16 characters
    // wide, with blanks where digits go, and the brackets in the hint mark the two digits of the
    // year that may be left out.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("output");  // template|hint
    QTest::newRow("LC_ALL=de_DE.UTF-8")
        << QStringList{"LC_ALL=de_DE.UTF-8"} << "  :     .  .    |hh:mm dd.mm.yy[yy]";
    QTest::newRow("LC_ALL=en_US.UTF-8")
        << QStringList{"LC_ALL=en_US.UTF-8"} << "  :     /  /    |hh:mm mm/dd/yy[yy]";
    QTest::newRow("LC_ALL=sv_SE.UTF-8")
        << QStringList{"LC_ALL=sv_SE.UTF-8"} << "  :       -  -  |hh:mm [yy]yy-mm-dd";
    QTest::newRow("LC_ALL=C") << QStringList{"LC_ALL=C"} << "  :     /  /    |hh:mm mm/dd/yy[yy]";
    QTest::newRow("LC_ALL=POSIX") << QStringList{"LC_ALL=POSIX"}
                                  << "  :     /  /    |hh:mm mm/dd/yy[yy]";
    QTest::newRow("LC_ALL wins over LANG") << QStringList{"LANG=sv_SE.UTF-8", "LC_ALL=de_DE.UTF-8"}
                                           << "  :     .  .    |hh:mm dd.mm.yy[yy]";
    QTest::newRow("LANG alone") << QStringList{"LANG=sv_SE.UTF-8"}
                                << "  :       -  -  |hh:mm [yy]yy-mm-dd";
    QTest::newRow("nothing set") << QStringList{} << "  :     /  /    |hh:mm mm/dd/yy[yy]";
}

// Starts a small program for each row, because the environment has to be in place before the
// process starts up; changing it inside the running test would not show what start-up makes of it.
void TestDateTime::systemLocale() {
    QFETCH(QStringList, environment);
    QFETCH(QString, output);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clears the locale settings of whoever runs the test, otherwise the row with nothing set
    // would depend on the machine. The loop runs over a copy of the names, so removing entries
    // meanwhile does no harm.
    for (const QString& name : env.keys())
        if (name.startsWith("LC_") || name == "LANG" || name == "LANGUAGE") env.remove(name);
    // Splits at the first equals sign: section 0 to 0 is the name, and section 1 onwards is the
    // whole rest, even if the value holds another equals sign.
    for (const QString& setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(NATIONAL_SETTINGS_PROBE), {});
    // Also false when the program could not be started, so a missing probe fails here and not at
    // the comparison of its output.
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(probe.readAllStandardOutput()), output + '\n');
}

// Positions in badChar count from 1 and 0 means no complaint. In orders 0 and 1 the date's parts
// start at 7, 10 and 13, with separators at 9 and 12; in order 2 the year starts at 7, the month
// at 12 and the day at 15, with separators at 11 and 14. The time has hours at 1, its separator at
// 3 and minutes at 4, and position 6 is the blank between time and date.
void TestDateTime::validation_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("badChar");
    QTest::addColumn<QString>("normalForm");  // empty: no bound
    QTest::addColumn<uint>("value");
    const QDate today(2026, 12, 21);
    const auto accepted = [&](const char* name, int order, const char* text, const char* normal,
                              uint value, QDate day = QDate(2026, 12, 21)) {
        QTest::newRow(name) << order << text << day << 0 << normal << value;
    };
    // The empty normal form is what tells validation() that no bound is expected. The zero must be
    // unsigned, since Qt Test checks a value's type against its column.
    const auto bad = [&](const char* name, int order, const char* text, int position,
                         QDate day = QDate(2026, 12, 21)) {
        QTest::newRow(name) << order << text << day << position << "" << 0u;
    };

    // The third outcome, neither an error nor a bound, so neither helper fits: position 0 together
    // with an empty normal form.
    QTest::newRow("template only: bound off") << 1 << "__:__ __-__-____" << today << 0 << "" << 0u;
    accepted("no date: today", 1, "12:30 __-__-____", "12:30 21-12-2026", 0x5D9563C0);
    accepted("no time: midnight", 1, "__:__ 15-06-99__", "00:00 15-06-1999", 0x26CF0000);
    accepted("hour without its tens", 1, "_9:05 15-06-1999", "09:05 15-06-1999", 0x26CF48A0);
    bad("blank in the hour's units", 1, "9_:05 15-06-1999", 2);
    bad("blank in the minute's tens", 1, "12:_5 15-06-1999", 4);
    bad("no minutes", 1, "12:__ 15-06-1999", 4);
    // Points at the units of the hour and not at its tens, because a blank in the tens alone is
    // allowed, as in the row with 9:05.
    bad("no hours", 1, "__:30 15-06-1999", 2);
    bad("hour 24", 1, "24:00 15-06-1999", 1);
    bad("minute 60", 1, "23:60 15-06-1999", 4);
    accepted("day alone: this month and year", 1, "12:00 15-__-____", "12:00 15-12-2026",
             0x5D8F6000);
    // The missing month comes from today, which is why this row sets its own date: April has 30
    // days, so 31 is refused. With the usual day in December it would be accepted.
    bad("day alone beyond this month's length", 1, "12:00 31-__-____", 7, QDate(2026, 4, 10));
    bad("month without a day", 1, "12:00 __-06-1999", 7);
    bad("year without a day", 1, "12:00 __-__-1999", 7);
    bad("year without a month", 1, "12:00 15-__-1999", 10);
    bad("order 0: month without a day", 0, "12:00 12/__/____", 10);
    bad("hole in the date", 1, "12:00 12-__-99__", 10);
    // Blanks are accepted ahead of the first digit of the date, as before the day in the next row,
    // but not once digits have begun: the blank before the 5 passes and the one before the 6 is
    // reported.
    bad("blank inside the filled part", 1, "12:00 _5-_6-1999", 10);
    accepted("blanks before the day", 1, "12:00 _5-__-____", "12:00 05-12-2026", 0x5D856000);
    accepted("order 2: year left out at the front", 2, "12:00 ____-06-15", "12:00 2026-06-15",
             0x5CCF6000);
    bad("order 2: year and month without a day", 2, "12:00 1999-06-__", 15);
    accepted("order 2: two-digit year after blanks", 2, "12:00 __99-06-15", "12:00 1999-06-15",
             0x26CF6000);
    // The year stands at the front in this order, so blanks behind its two digits lie inside the
    // filled part. The same year in orders 0 and 1 ends the text and may be followed by blanks.
    bad("order 2: blanks after a two-digit year", 2, "12:00 99__-06-15", 9);
    accepted("29 February 2000", 1, "12:00 29-02-00__", "12:00 29-02-2000", 0x285D6000);
    bad("29 February 1999", 1, "12:00 29-02-99__", 7);
    bad("31 April", 1, "12:00 31-04-99__", 7);
    accepted("29 February 2100 counts as a leap day", 1, "12:00 29-02-2100", "12:00 29-02-2100",
             0xF05D6000);
    // These two rows fix the turning point of two-digit years: 79 becomes 2079, the 99th year
    // after 1980, and 80 becomes 1980 itself, packed as zero.
    accepted("year 79 is 2079", 1, "12:00 15-06-79__", "12:00 15-06-2079", 0xC6CF6000);
    accepted("year 80 is 1980", 1, "12:00 15-06-80__", "12:00 15-06-1980", 0x00CF6000);
    accepted("one-digit year 5 is 2005", 1, "12:00 15-06-5___", "12:00 15-06-2005", 0x32CF6000);
    accepted("year 1999 stays", 1, "12:00 15-06-1999", "12:00 15-06-1999", 0x26CF6000);
    // 2108 would be 128 years after 1980, one more than seven bits can hold; 1979 in the next row
    // would be below zero.
    bad("year 2108", 1, "12:00 15-06-2108", 13);
    bad("year 1979", 1, "12:00 15-06-1979", 13);
    bad("order 2: year 1979 at the front", 2, "12:00 1979-06-15", 7);
    bad("month 13", 1, "12:00 15-13-1999", 10);
    bad("order 0: month 13", 0, "12:00 13/15/1999", 7);
    bad("month 00", 1, "12:00 15-00-1999", 10);
    bad("month 0 and a blank", 1, "12:00 15-0_-____", 10);
    // The month has to be judged before the day, since the day's limit depends on it. GetDays
    // gives 0 for month 0, so judging the day first would put the blame on position 7.
    bad("month 00 with day 31: the month first", 1, "12:00 31-00-1999", 10);
    bad("day 00", 1, "12:00 00-06-1999", 7);
    bad("day 0 and a blank", 1, "12:00 0_-__-____", 7);
    bad("order 0: day 00", 0, "12:00 06/00/1999", 10);
    bad("order 2: month 00", 2, "12:00 1999-00-15", 12);
    bad("order 2: day 00", 2, "12:00 1999-06-00", 15);
    accepted("normal form validates to itself", 1, "09:05 05-01-1999", "09:05 05-01-1999",
             0x262548A0);
    accepted("order 0", 0, "23:59 12/31/1999", "23:59 12/31/1999", 0x279FBF60);
    accepted("earliest moment", 1, "00:00 01-01-1980", "00:00 01-01-1980", 0x00210000);
    accepted("latest moment", 1, "23:59 31-12-2107", "23:59 31-12-2107", 0xFF9FBF60);
    // Today's date stands in for a missing one, and 1979 cannot be packed, so the year's position
    // is reported although nothing was typed there.
    bad("clock before 1980: no date to take", 1, "12:30 __-__-____", 13, QDate(1979, 6, 1));
    bad("separator inside the day", 1, "12:00 1--06-1999", 8);
    bad("separator inside the hours", 1, "1::30 15-06-1999", 2);
    bad("wrong time separator", 1, "12-30 15-06-1999", 3);
    accepted("a short text: the template fills the rest", 1, "12:30", "12:30 21-12-2026",
             0x5D9563C0);
    accepted("a short text ending in the day", 1, "12:00 15", "12:00 15-12-2026", 0x5D8F6000);
    // The 17th character is a blank and still an error: a short text is filled up, but a long one
    // is not cut.
    bad("a text longer than the field", 1, "12:30 15-06-1999_", 17);
    // A text given whole (ferrit-find) may hold anything at the fixed places.
    bad("the blank between time and date replaced", 1, "12:00x15-06-1999", 6);
    bad("a digit in place of that blank", 1, "12:00015-06-1999", 6);
    bad("no time, and the blank replaced", 1, "__:__x15-06-1999", 6);
    bad("a date separator replaced", 1, "12:00 15x06x1999", 9);
    bad("the second date separator replaced", 1, "12:00 15-06x1999", 12);
    bad("another locale's separators", 1, "12:00 15.06.1999", 9);
    // The month's digits sit at 10 and 11, so the next digit lands where the second separator
    // belongs, at 12. Reading goes by fixed positions and does not look for the separators.
    bad("a separator left out, the rest shifted", 1, "12:00 15-0601999", 12);
    bad("order 2: a date separator replaced", 2, "12:00 1999x06x15", 11);
    bad("order 2: the second one replaced", 2, "12:00 1999-06x15", 14);
}

void TestDateTime::validation() {
    QFETCH(int, order);
    QFETCH(QString, text);
    QFETCH(QDate, today);
    QFETCH(int, badChar);
    QFETCH(QString, normalForm);
    QFETCH(uint, value);
    const DateFieldLayout layout = dateFieldLayout(settingsFor(order));
    const DateTimeEntry entry =
        validateDateTime(fromTable(text), layout, {today.year(), today.month(), today.day()});
    QCOMPARE(entry.BadChar, badChar);
    QCOMPARE(entry.inForce, !normalForm.isEmpty());
    // For a refused or empty entry the normal form and value are left unchecked; the remaining
    // comparisons concern a bound in force.
    if (!entry.inForce) return;
    QCOMPARE(QString::fromStdString(entry.normalForm), normalForm);
    // Compared as hexadecimal text, so a failure prints both values in the form the table uses.
    QCOMPARE(QString::number(entry.value, 16), QString::number(value, 16));
}

void TestDateTime::monthLengths() {
    QCOMPARE(GetDays(2, 2000), 29);
    // The table of entries accepts 29 February 2100, so the length given here has to agree with
    // it. Months outside 1 to 12 have no days, which the last two checks pin down.
    QCOMPARE(GetDays(2, 2100), 29);
    QCOMPARE(GetDays(2, 1999), 28);
    QCOMPARE(GetDays(4, 1999), 30);
    QCOMPARE(GetDays(12, 1999), 31);
    QCOMPARE(GetDays(0, 2000), 0);
    QCOMPARE(GetDays(13, 2000), 0);
}

// A text from the command line is read as the field would hold it: one
// position per character, whatever its bytes.
void TestDateTime::textGivenWhole_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("field");  // '~' stands for DEL, a character no position takes
    const auto row = [](const char* name, const char* utf8, const char* field) {
        QTest::newRow(name) << QByteArray(utf8) << QByteArray(field);
    };
    row("ASCII as it is", "12:00 15-06-1999", "12:00 15-06-1999");
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, the 2 of the hour would become part of the last byte.
    row("two bytes, one position",
        "\xc3\xa9"
        "2:00",
        "~2:00");
    row("a full-width digit: three bytes",
        "\xef\xbc\x91"
        "2:00",
        "~2:00");
    row("four bytes", "1\xf0\x9f\x95\x90:00", "1~:00");
    row("a stray continuation byte", "1\x80:00", "1~:00");
    // Both bytes of the unfinished character get a position of their own, and the colon after them
    // is kept and not swallowed as the missing third byte.
    row("a cut-off character, then ASCII", "1\xe2\x82:00", "1~~:00");
}

void TestDateTime::textGivenWhole() {
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, field);
    QCOMPARE(QByteArray::fromStdString(dateFieldText(utf8.toStdString())),
             QByteArray(field).replace('~', '\x7f'));
}

void TestDateTime::anyTextGivesAPositionOrItsNormalForm_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("separators");  // date, time
    QTest::newRow("month-day-year") << 0 << "/:";
    QTest::newRow("day-month-year") << 1 << ".:";
    QTest::newRow("year-month-day") << 2 << "-.";
    QTest::newRow("other order, replaced") << NationalSettings::OtherOrder << "xy";
}

// Arbitrary texts of digits, blanks and separators: every one either points
// at a position or gives a bound whose normal form shows exactly its value
// and validates to the same value again. Sanitizers watch the table reads.
void TestDateTime::anyTextGivesAPositionOrItsNormalForm() {
    QFETCH(int, order);
    QFETCH(QString, separators);
    const NationalSettings given{order, separators[0].toLatin1(), separators[1].toLatin1()};
    const DateFieldLayout layout = dateFieldLayout(given);
    // Everything below uses the settings kept in the layout, not the ones given: in the last row
    // the given order cannot be shown and is replaced.
    const NationalSettings& n = layout.national;
    const std::string chars = std::string("0123456789 ") + n.dateSeparator + n.timeSeparator;
    // A fixed seed makes a failing text come up again on the next run, and adding the order gives
    // the rows different sequences.
    QRandomGenerator random(20261221u + static_cast<unsigned>(order));
    const auto pick = [&random](const std::string& from) {
        return from[static_cast<std::size_t>(random.bounded(static_cast<int>(from.size())))];
    };
    // Writes a number right to left with leading zeros, at a position counted from 1: 7 at
    // position 4 with width 2 puts 07 into indexes 3 and 4. Digits beyond the width are dropped.
    const auto put = [](std::string& text, int position, int width, int n) {
        for (int i = width - 1; i >= 0; --i, n /= 10)
            text[static_cast<std::size_t>(position - 1 + i)] = char('0' + n % 10);
    };
    const DateSlots place = dateSlots(n.dateOrder);
    const LocalDate today{2026, 12, 21};
    int inForce = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = layout.DTTemplate;
        switch (round % 3) {
            case 0:  // anything at all
                for (char& c : text) c = pick(chars);
                break;
            case 1:  // what the keyboard can make: digits and blanks over the template
                // A zero in the mask marks a place for a digit, so the separators stay untouched.
                // About a third of the places keep the template's blank, which makes partly filled
                // entries common.
                for (int i = 0; i < DateFieldLength; ++i)
                    if (layout.DTMask[static_cast<std::size_t>(i)] == '0' && random.bounded(3) != 0)
                        text[static_cast<std::size_t>(i)] = pick("0123456789 ");
                break;
            default: {  // near a real moment: numbers around the limits, slots left out, a slip
                // The ranges reach just past the limits on purpose of testing both sides: hours to
                // 25, minutes to 61, days 0 to 32, months 0 to 13, years 1975 to 2114.
                put(text, 1, 2, random.bounded(26));
                put(text, 4, 2, random.bounded(62));
                put(text, 6 + place.SDay, 2, random.bounded(33));
                put(text, 6 + place.SMonth, 2, random.bounded(14));
                const bool twoDigitYear = random.bounded(2) == 0;
                const int year = twoDigitYear ? random.bounded(100) : 1975 + random.bounded(140);
                put(text, 6 + place.SYear, 4, year);
                if (twoDigitYear) {
                    // The year was written with four digits, so 99 stands as 0099. Blanking the
                    // first pair leaves the 99 after two blanks; blanking the second leaves 00
                    // followed by two blanks.
                    const int blanksAt = random.bounded(2) == 0 ? 0 : 2;
                    text[static_cast<std::size_t>(5 + place.SYear + blanksAt)] = ' ';
                    text[static_cast<std::size_t>(6 + place.SYear + blanksAt)] = ' ';
                }
                const int starts[] = {1, 6 + place.SDay, 6 + place.SMonth, 6 + place.SYear};
                const int widths[] = {5, 2, 2, 4};
                for (int slot = 0; slot < 4; ++slot)
                    if (random.bounded(4) == 0)
                        for (int i = 0; i < widths[slot]; ++i) {
                            const auto at = static_cast<std::size_t>(starts[slot] - 1 + i);
                            // Copied from the template and not simply blanked, because the first
                            // slot is the whole time, five characters with its separator in the
                            // middle.
                            text[at] = layout.DTTemplate[at];
                        }
                for (int slips = random.bounded(3); slips > 0; --slips)
                    text[static_cast<std::size_t>(random.bounded(DateFieldLength))] = pick(chars);
                break;
            }
        }
        const DateTimeEntry entry = validateDateTime(text, layout, today);
        const QByteArray context = QByteArray("text '") + text.c_str() + "'";
        QVERIFY2(entry.BadChar >= 0 && entry.BadChar <= DateFieldLength, context);
        if (!entry.inForce) {
            // Without a bound there must be a position to show, except for the untouched template,
            // which means no limit at all.
            QVERIFY2(entry.BadChar != 0 || text == layout.DTTemplate, context);
            continue;
        }
        ++inForce;
        QVERIFY2(entry.BadChar == 0, context);
        QCOMPARE(entry.normalForm, normalFormOf(entry.value, n));
        // Feeds the normal form back in: it must be accepted unchanged with the same value, so a
        // field rewritten in normal form keeps its meaning.
        const DateTimeEntry again = validateDateTime(entry.normalForm, layout, today);
        QVERIFY2(
            again.inForce && again.value == entry.value && again.normalForm == entry.normalForm,
            context);
    }
    // Rounds without a bound skip the checks on value and normal form, so the test could pass
    // without having tried them; this demands more than 1000 of the 30000.
    QVERIFY2(inForce > 1000,
             qPrintable(QString::number(inForce)));  // the test reached valid entries
}

// Starts without a GUI application, so these tests need no display; the child process in
// systemLocale() works without one too.
QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
