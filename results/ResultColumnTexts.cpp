/*
 * Writes a file's time and size as column texts, and joins them to the line with tabs for copying.
 * The time uses the locale's short formats, widened on each call to hold seconds and a full year.
 * A copied row gets its cells from the same functions that make the column texts.
 */
#include "ResultColumnTexts.h"

#include <QDateTime>

#include "OneByteText.h"

// "h:mm AP" has its hours end at 1 and its minutes run from 2 to 4, so ":" is taken from between
// them and the result is "h:mm:ss AP"; "HH.mm" becomes "HH.mm.ss".
QString timeFormatWithSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The fields outside quotes: the hours, the minutes and any seconds.
    qsizetype hoursEnd = -1, minutesStart = -1, minutesEnd = -1;
    bool quoted = false, seconds = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A doubled quote, which stands for a literal one, flips this twice and so changes
        // nothing.
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c == u'h' || c == u'H')) {
            hoursEnd = i + 1;
        } else if (!quoted && c == u'm') {
            if (minutesStart < 0) minutesStart = i;
            minutesEnd = i + 1;
        } else if (!quoted && c == u's') {
            seconds = true;
        }
    }
    if (seconds || minutesEnd < 0) return format;
    // Seconds follow the minutes as the minutes follow the hours.
    QString separator = QStringLiteral(":");
    if (hoursEnd >= 0 && hoursEnd < minutesStart) {
        const QString between = format.mid(hoursEnd, minutesStart - hoursEnd);
        // Quoted text between the fields is a word and not a separator: "HH 'h' mm" keeps the
        // colon and becomes "HH 'h' mm:ss".
        if (!between.contains(u'\'')) separator = between;
    }
    format.insert(minutesEnd, separator + QStringLiteral("ss"));
    return format;
}

QString dateFormatWithFullYear(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // A run of y outside quotes is the year: "yy" gives two digits of it.
    QString widened;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u'y') {
            widened += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format[i + run] == u'y') ++run;
        // "dd.MM.yy" becomes "dd.MM.yyyy"; a run of another length is copied as it is.
        widened += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
        i += run;
    }
    return widened;
}

QString columnDateText(const QLocale& locale, std::int64_t seconds) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    return locale.toString(local.date(), dateFormatWithFullYear(locale)) + u' ' +
           locale.toString(local.time(), timeFormatWithSeconds(locale));
}

QString columnSizeText(const QLocale& locale, std::int64_t bytes) {
    if (bytes == 1) return oneByteText(locale);
    const QString shortForm = locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
    // Below 1 KiB the short form already shows the exact count; above, 1536 in English gives
    // "1,536 (1.5 KiB)".
    if (bytes < 1024) return shortForm;
    return QStringLiteral("%1 (%2)").arg(locale.toString(static_cast<qlonglong>(bytes)), shortForm);
}

QString copiedRowText(const QLocale& locale, ResultColumnChoice columns, const QString& line,
                      bool isResult, const std::optional<PathFacts>& facts) {
    if (!isResult) return line;
    QString row = line;
    if (columns.date) {
        row += u'\t';
        // The tab goes in even without facts, so an unknown cell stays empty and later cells keep
        // their column.
        if (facts) row += columnDateText(locale, facts->Modified);
    }
    if (columns.size) {
        row += u'\t';
        if (facts) row += columnSizeText(locale, facts->Size);
    }
    return row;
}
