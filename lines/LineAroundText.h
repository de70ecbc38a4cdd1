#pragma once

#include <QString>

/// How many characters a line shown around a text found in it keeps, the
/// marks of an elision aside.
inline constexpr qsizetype LineAroundTextChars = 120;

/// The line that holds `text` between `before` and `after`, elided to `chars`
/// characters (UTF-16 code units, never half of a surrogate pair): the text
/// whole and as much of the line on either side as the room leaves, half of
/// it on each side where both are longer. "…" marks a side that was elided, or
/// that already went on (`elidedBefore`, `elidedAfter`).
QString lineAroundText(const QString& before, const QString& text, const QString& after,
                       bool elidedBefore, bool elidedAfter, qsizetype chars = LineAroundTextChars);

/// Whether lineAroundText() cuts a line of these lengths.
bool cutsAroundText(qsizetype before, qsizetype text, qsizetype after,
                    qsizetype chars = LineAroundTextChars);
