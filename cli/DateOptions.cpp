#include "DateOptions.h"

bool applyDateOptions(const CommandLineOptions& options, SearchCriteria&, std::string& error) {
    if (options.after || options.before) {
        error = "--after and --before are not available yet";
        return false;
    }
    return true;
}
