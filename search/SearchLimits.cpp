/*
 * Turns a typed size bound into bytes and words the menu item that sums up the limits.
 * Size::bytes() hands a non-empty number to sizeInBytes(), while menuText() uses the number and
 * unit as typed, never the byte count.
 */
#include "SearchLimits.h"

#include <QStringList>
#include <limits>

std::int64_t sizeInBytes(const QString& text, SearchLimits::Unit unit) {
    if (text.isEmpty() || text.size() > 19) return -1;
    // Turns away signs and spaces, some of which toULongLong() would accept.
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return -1;
    bool ok = false;
    // Nineteen digits stay below 10^19, which fits in 64 unsigned bits.
    const qulonglong number = text.toULongLong(&ok);
    // Each unit adds ten bits: MiB has the value 2, so its factor is 1 << 20.
    const std::int64_t factor = std::int64_t(1) << (10 * static_cast<int>(unit));
    // Dividing the maximum keeps the check itself from overflowing; for GiB the largest number
    // accepted is 8589934591.
    if (!ok || number > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max() / factor))
        return -1;
    return static_cast<std::int64_t>(number) * factor;
}

bool folderPatternUsable(const QString& name) { return !name.isEmpty() && !name.contains(u'/'); }

std::int64_t SearchLimits::Size::bytes() const {
    return number.isEmpty() ? -1 : sizeInBytes(number, unit);
}

QString SearchLimits::unitName(Unit unit) {
    switch (unit) {
        case Bytes:
            return QStringLiteral("bytes");
        case KiB:
            return QStringLiteral("KiB");
        case MiB:
            return QStringLiteral("MiB");
        case GiB:
            return QStringLiteral("GiB");
    }
    return {};
}

// "Limits (skip .git, node_modules; at least 10 KiB)...": a limit that is on
// shows in the menu, so that nothing is missed without a word.
QString SearchLimits::menuText() const {
    if (!any()) return QStringLiteral("Limits...");
    QStringList parts;
    if (!skipDirs.empty()) {
        constexpr std::size_t Named = 3;
        QStringList names;
        for (std::size_t i = 0; i < skipDirs.size() && i < Named; ++i)
            names << QString::fromStdString(skipDirs[i]).replace(u'&', QStringLiteral("&&"));
        QString skip = QStringLiteral("skip ") + names.join(QStringLiteral(", "));
        // With five folders, three are named and " and 2 more" follows.
        if (skipDirs.size() > Named)
            skip += QStringLiteral(" and %1 more").arg(skipDirs.size() - Named);
        parts << skip;
    }
    if (!atLeast.number.isEmpty())
        parts << QStringLiteral("at least %1 %2").arg(atLeast.number, unitName(atLeast.unit));
    if (!atMost.number.isEmpty())
        parts << QStringLiteral("at most %1 %2").arg(atMost.number, unitName(atMost.unit));
    return QStringLiteral("Limits (") + parts.join(QStringLiteral("; ")) + QStringLiteral(")...");
}
