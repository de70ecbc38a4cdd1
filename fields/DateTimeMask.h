#pragma once

#include <string>

#include "NationalSettings.h"

/// The fixed layout of a date/time field: 16 characters, the time first
/// ("hh:mm"), a blank, then the date in the national order.
inline constexpr int DateFieldLength = 16;

/// What the two date fields show and accept, made once from the national
/// settings.
struct DateFieldLayout {
    /// The settings in force. An order the fields cannot lay out has been
    /// replaced by day-month-year with "-" and ":".
    NationalSettings national;
    std::string DTTemplate;  // the empty field: blanks and the fixed separators
    std::string DTMask;      // per position: '1' fixed, '0' typed over
    std::string DTHint;      // the picture of an entry, e.g. "hh:mm dd.mm.yy[yy]"
};

DateFieldLayout dateFieldLayout(const NationalSettings& national);

// Caret rules of a date field. s is the caret (0 before the first character,
// 16 after the last); `mask` is DTMask. Each fixed character stands alone
// between typed positions, so one extra step always clears it.
namespace datecaret {

/// Whether 1-based `position` of the field holds a fixed character.
bool isFixed(const std::string& mask, int position);

/// After a character typed, or Right, at s: the caret lands before a fixed
/// character and must step once more to the right.
inline bool skipsRight(const std::string& mask, int s) {
    return s < DateFieldLength - 1 && isFixed(mask, s + 2);
}

/// After Left (or Backspace) at s: the caret lands after a fixed character
/// and must step once more to the left.
inline bool skipsLeft(const std::string& mask, int s) { return s > 0 && isFixed(mask, s); }

/// The caret stands right before a fixed character.
inline bool standsBeforeFixed(const std::string& mask, int s) {
    return s < DateFieldLength && isFixed(mask, s + 1);
}

}  // namespace datecaret
