#pragma once

class TSearchForm;

/// Test seam, compiled into ferrit-seams alone (a program of the tests' that
/// is never installed): where FERRIT_SEARCH_AT_START is set ("flat", or
/// "recursive" with subdirectories), the window searches its fields as soon
/// as it is shown and answers every box with its default button, writing
/// each box (its title, text and buttons) and at the end the result list and
/// the summary line to standard output; the program then quits from its event loop, which shows
/// that it still answers. What a test cannot do from outside a process that
/// runs under a limit from its start.
void scriptSearchAtStart(TSearchForm& form);
