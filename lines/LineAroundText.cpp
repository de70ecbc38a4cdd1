#include "LineAroundText.h"

#include <algorithm>

namespace {

constexpr QChar Elision(0x2026);  // "…"

// The last `count` characters of `text`, or the first: never half of a
// surrogate pair.
QString lastChars(const QString& text, qsizetype count) {
    qsizetype from = text.size() - count;
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate()) ++from;
    return text.mid(from);
}

QString firstChars(const QString& text, qsizetype count) {
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate()) --count;
    return text.left(count);
}

}  // namespace

bool cutsAroundText(qsizetype before, qsizetype text, qsizetype after, qsizetype chars) {
    return before + after > std::max<qsizetype>(0, chars - text);
}

QString lineAroundText(const QString& before, const QString& text, const QString& after,
                       bool elidedBefore, bool elidedAfter, qsizetype chars) {
    const qsizetype room = std::max<qsizetype>(0, chars - text.size());
    qsizetype keepBefore = before.size();
    qsizetype keepAfter = after.size();
    if (cutsAroundText(before.size(), text.size(), after.size(), chars)) {
        // Half the room on each side; a side that needs less leaves the rest
        // to the other.
        keepBefore = std::min(keepBefore, std::max(room / 2, room - keepAfter));
        keepAfter = std::min(keepAfter, room - keepBefore);
    }
    QString line;
    if (elidedBefore || keepBefore < before.size()) line += Elision;
    line += lastChars(before, keepBefore) + text + firstChars(after, keepAfter);
    if (elidedAfter || keepAfter < after.size()) line += Elision;
    return line;
}
