#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "PathFacts.h"

/// Which columns the result list shows right of each path.
struct ResultColumnChoice {
    bool date = false;
    bool size = false;
    bool any() const { return date || size; }
};

/// The time format of `locale`'s short form with the seconds added where it
/// has none ("h:mm AP" becomes "h:mm:ss AP", "H.mm" becomes "H.mm.ss").
QString timeFormatWithSeconds(const QLocale& locale);

/// The date format of `locale`'s short form with the year in four digits
/// ("dd.MM.yy" becomes "dd.MM.yyyy"): 1999 and 2099 are told apart.
QString dateFormatWithFullYear(const QLocale& locale);

/// A last-write time (seconds since the epoch) in local time: the locale's
/// short date with a four-digit year and its short time with seconds.
QString columnDateText(const QLocale& locale, std::int64_t seconds);

/// A size: the locale's digit grouping, and from 1 KiB on the short form
/// after it ("12,345 (12.1 KiB)"); below that the locale's "512 bytes", and
/// "1 byte" in the singular (oneByteText()).
QString columnSizeText(const QLocale& locale, std::int64_t bytes);

/// A row as Copy All gives it: the line's text, and for a result each chosen
/// column after a tab (empty where the facts are not known). A line that is
/// no result has no columns.
QString copiedRowText(const QLocale& locale, ResultColumnChoice columns, const QString& line,
                      bool isResult, const std::optional<PathFacts>& facts);
