// Prints the date fields' template and hint for the system locale, so tests
// can run it under LC_ALL=... and see what start-up would make of it.

#include <cstdio>

#include "DateTimeMask.h"
#include "NationalSettings.h"

int main() {
    const DateFieldLayout layout = dateFieldLayout(readNationalSettings());
    std::printf("%s|%s\n", layout.DTTemplate.c_str(), layout.DTHint.c_str());
    return 0;
}
