/*
 * Builds a date/time field's template, mask and hint from the national settings so that all three
 * agree position by position, and tells which positions of a mask are fixed.
 */
#include "DateTimeMask.h"

DateFieldLayout dateFieldLayout(const NationalSettings& national) {
    DateFieldLayout layout;
    layout.national = national;
    if (national.dateOrder < 0 || national.dateOrder > 2) layout.national = {1, '-', ':'};
    const NationalSettings& n = layout.national;
    const std::string T(1, n.timeSeparator);
    const std::string D(1, n.dateSeparator);

    if (n.dateOrder == 2) {
        layout.DTTemplate = "  :       /  /  ";
        layout.DTMask = "0010010000100100";
        // Indexes count from 0 and must match the '1's in DTMask: 10 and 13 here are field
        // positions 11 and 14.
        layout.DTTemplate[10] = layout.DTTemplate[13] = n.dateSeparator;
        layout.DTHint = "hh" + T + "mm" + " " + "[yy]yy" + D + "mm" + D + "dd";
    } else {
        layout.DTTemplate = "  :     -  -    ";
        layout.DTMask = "0010010010010000";
        layout.DTTemplate[8] = layout.DTTemplate[11] = n.dateSeparator;
        layout.DTHint = "hh" + T + "mm" + " " +
                        (n.dateOrder == 0 ? "mm" + D + "dd" : "dd" + D + "mm") + D + "yy[yy]";
    }
    layout.DTTemplate[2] = n.timeSeparator;
    return layout;
}

namespace datecaret {

bool isFixed(const std::string& mask, int position) {
    // A position outside the mask, such as 0 or 17, counts as not fixed, so nothing is read out of
    // bounds.
    return position >= 1 && position <= static_cast<int>(mask.size()) && mask[position - 1] == '1';
}

}  // namespace datecaret
