#include "DateOptions.h"

#include <utility>

#include "DateTimeValidation.h"

namespace {

// Runs one option's text through the date fields' validation. False, with
// the message in `error`, for a bad entry.
bool readBound(const char* option, const std::string& text, const DateFieldLayout& layout,
               LocalDate today, bool& inForce, std::uint32_t& value, std::string& error) {
    // Nothing given, or blanks alone, leaves the bound off, as an empty date
    // field does; the validation would complete it to today's midnight.
    if (text.find_first_not_of(' ') == std::string::npos) {
        inForce = false;
        return true;
    }
    // Positions count characters, as in the field, not bytes.
    const DateTimeEntry entry = validateDateTime(dateFieldText(text), layout, today);
    if (entry.BadChar != 0) {
        error = std::string(option) + " '" + text + "': bad date/time at position " +
                std::to_string(entry.BadChar) + "\n  expected " + layout.DTHint +
                ", laid out as '" + layout.DTTemplate + "'";
        return false;
    }
    // A text that is nothing but the template leaves the bound off, as an
    // empty date field does.
    inForce = entry.inForce;
    value = entry.value;
    return true;
}

}  // namespace

bool applyDateOptions(const CommandLineOptions& options, SearchCriteria& criteria,
                      std::string& error) {
    if (!options.after && !options.before) return true;
    const DateFieldLayout layout = dateFieldLayout(readNationalSettings());
    const LocalDate today = systemclock::today();
    if (options.after && !readBound("--after", *options.after, layout, today, criteria.CheckAfterDT,
                                    criteria.AfterDT, error))
        return false;
    if (options.before && !readBound("--before", *options.before, layout, today,
                                     criteria.CheckBeforeDT, criteria.BeforeDT, error))
        return false;
    // The later moment is the upper bound, whichever option named it.
    if (boundsReversed(criteria.CheckAfterDT, criteria.AfterDT, criteria.CheckBeforeDT,
                       criteria.BeforeDT))
        std::swap(criteria.AfterDT, criteria.BeforeDT);
    return true;
}
