/*
 * Turns the argument list into a CommandLineOptions, or into an error text and no options. One
 * pass goes from left to right: long options and -j are tried first, then bundled short letters,
 * while everything else is gathered as operands. The loop index is shared with the value lookup,
 * so an option that takes its value from the next argument also steps over it. Checks that need
 * the whole line, such as the operand count and the order of the size limits, come after the pass.
 * The help text is kept apart from the parsing and is written by hand.
 */
#include "CommandLineOptions.h"

#include "SizeText.h"

namespace {

// The value of an option that takes one: after '=' in the same argument, or
// the next argument. False where there is none.
bool optionValue(const std::vector<std::string>& arguments, std::size_t& i, const std::string& name,
                 std::string& value) {
    const std::string& a = arguments[i];
    // Only the character after the name is tested, so the caller must have matched the name with
    // isOption() first. "--sort=size" gives "size"; "--sort=" gives an empty value and still
    // returns true.
    if (a.size() > name.size() && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return true;
    }
    if (a.size() == name.size() && i + 1 < arguments.size()) {
        // Advances the caller's index, so the loop does not read the value again as an argument.
        // The value is taken whatever it looks like: in "--sort -r" the key is "-r".
        value = arguments[++i];
        return true;
    }
    return false;
}

// The '=' is part of the prefix compared, so "--sorted" is not taken for "--sort" and ends up as
// an unknown option.
bool isOption(const std::string& a, const std::string& name) {
    return a == name || a.rfind(name + '=', 0) == 0;
}

}  // namespace

std::optional<CommandLineOptions> parseCommandLine(const std::vector<std::string>& arguments,
                                                   std::string& error) {
    CommandLineOptions options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // An empty argument and a lone "-" count as operands. The length test also guarantees that
        // a[1] exists for the branches below.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            // The marker itself is not kept, but a second "--" after it is an operand.
            optionsEnded = true;
        } else if (a == "--help") {
            // Parsing goes on after this, so a bad option later in the line still gives an error
            // instead of the help.
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (a == "--after" || a == "--before" || a.rfind("--after=", 0) == 0 ||
                   a.rfind("--before=", 0) == 0) {
            // The prefix is enough to tell the two apart, as only the four spellings tested above
            // get here.
            const bool isAfter = a.rfind("--after", 0) == 0;
            // The first '=' separates, so later ones stay in the value. An empty value is stored
            // as an empty string, which differs from the option not being given.
            const std::size_t equals = a.find('=');
            std::string value;
            if (equals != std::string::npos) {
                value = a.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                error = "option '" + a + "' needs a date/time";
                return std::nullopt;
            }
            (isAfter ? options.after : options.before) = value;
        } else if (a == "-j" ||
                   (a.rfind("-j", 0) == 0 && a.size() > 2 && a[2] >= '0' && a[2] <= '9') ||
                   a.rfind("--threads=", 0) == 0) {
            // Takes "-j 8", "-j8" and "--threads=8". The value stays empty when "-j" is the last
            // argument, and the check below then refuses it.
            std::string value;
            if (a.rfind("--threads=", 0) == 0)
                value = a.substr(10);
            else if (a.size() > 2)
                value = a.substr(2);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            // Four digits are enough for 1024 and keep std::stoul from throwing on a number out of
            // range. "0008" passes as 8, "00008" does not.
            const bool digits = !value.empty() && value.size() <= 4 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            // Bad text becomes 0, so one range test covers both it and a typed 0. Zero must not
            // get through, as it means the default thread count in the options.
            const unsigned n = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
            if (n < 1 || n > 1024) {
                error = "-j takes a number of threads from 1 to 1024";
                return std::nullopt;
            }
            options.threads = n;
        } else if (a == "--io" || a.rfind("--io=", 0) == 0) {
            std::string value;
            // "--io=" has five characters, so substr(5) is valid and gives an empty value, which
            // is refused like a missing one.
            if (a.size() > 4)
                value = a.substr(5);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            if (value != "uring" && value != "syscalls") {
                error = "--io takes uring or syscalls";
                return std::nullopt;
            }
            options.systemCalls = value == "syscalls";
        } else if (a == "--archives") {
            options.archives = true;
        } else if (a == "--iname") {
            options.ignoreNameCase = true;
        } else if (a == "--skip-hidden") {
            options.skipHidden = true;
        } else if (a == "--one-file-system") {
            options.oneFileSystem = true;
        } else if (isOption(a, "--skip-dir")) {
            std::string value;
            // An empty pattern is refused as well, so "--skip-dir=" is an error.
            if (!optionValue(arguments, i, "--skip-dir", value) || value.empty()) {
                error = "--skip-dir needs a folder name or pattern";
                return std::nullopt;
            }
            // Repeats add up here, whereas for the other options that take a value the last one
            // wins.
            options.skipDirs.push_back(value);
        } else if (isOption(a, "--min-size") || isOption(a, "--max-size")) {
            // Both names are 10 characters long, so this cuts off a value: "--min-size=10k" leaves
            // "--min-size", which serves the lookup, the error text and the choice of field.
            const std::string name = a.substr(0, 10);
            std::string value;
            const bool given = optionValue(arguments, i, name, value);
            // A missing value and one that cannot be read both end as nullopt and share one
            // message.
            const std::optional<std::int64_t> bytes = given ? sizeFromText(value) : std::nullopt;
            if (!bytes) {
                error = name + " takes a size such as 500, 10k, 2M or 1Gi";
                return std::nullopt;
            }
            (name == "--min-size" ? options.minSize : options.maxSize) = *bytes;
        } else if (isOption(a, "--sort")) {
            std::string value;
            const bool given = optionValue(arguments, i, "--sort", value);
            const std::optional<SortKey> key = given ? sortKeyNamed(value) : std::nullopt;
            if (!key) {
                error = "--sort takes name, folder, date or size";
                return std::nullopt;
            }
            options.sort = *key;
        } else if (a[1] == '-') {
            // Has to stand after all long options and before the bundle loop, which would
            // otherwise take the second '-' for a short option.
            error = "unknown option '" + a + "'";
            return std::nullopt;
        } else {
            // Bundled short options: -rc0
            for (std::size_t k = 1; k < a.size(); ++k) {
                // Letters take effect one by one, but an unknown one discards the whole result.
                // Since -j with a number is handled above, a 'j' inside a bundle such as "-rj4" is
                // unknown.
                switch (a[k]) {
                    case 'r':
                        options.recursion = true;
                        break;
                    case 'c':
                        options.caseSensitive = true;
                        break;
                    case '0':
                        options.nulTerminated = true;
                        break;
                    case 'z':
                        options.archives = true;
                        break;
                    case 'x':
                        options.oneFileSystem = true;
                        break;
                    default:
                        // Names the single letter, not the bundle: "-rq" reports '-q'.
                        error = std::string("unknown option '-") + a[k] + "'";
                        return std::nullopt;
                }
            }
        }
    }
    // Comes before the operand checks, so that --help and --version work without FILES.
    if (options.help || options.version) return options;
    if (operands.empty()) {
        error = "FILES is missing";
        return std::nullopt;
    }
    if (operands.size() > 2) {
        error = "too many arguments; quote a TEXT that holds blanks";
        return std::nullopt;
    }
    // A limit of -1 means none, so the two are compared only when both were given. Equal limits
    // are allowed and select files of exactly that size.
    if (options.minSize >= 0 && options.maxSize >= 0 && options.minSize > options.maxSize) {
        error = "--min-size is above --max-size: nothing could be found";
        return std::nullopt;
    }
    options.files = operands[0];
    // Without a second operand the text stays empty, the same as when an empty TEXT is given.
    if (operands.size() == 2) options.text = operands[1];
    return options;
}

// Adjacent literals join into one string, so each output line needs its own \n. Option names,
// units and sort keys are repeated here by hand and have to be changed together with the parser.
std::string usageText() {
    return "Usage: ferrit-find [-r] [-c] [--after 'HH:MM DATE'] [--before 'HH:MM DATE'] [-0] [-j "
           "N] [--io uring|syscalls] [-z] [LIMITS] [--sort KEY] "
           "FILES [TEXT]\n"
           "Lists the files that Ferrit's search window would list.\n"
           "\n"
           "  FILES            directory and file-name pattern in one text, e.g. '/src/*.c',\n"
           "                   or a directory alone, searched for every file in it\n"
           "  TEXT             a text the files must contain (a-z folded unless -c)\n"
           "  -r               include subdirectories\n"
           "  -c               compare the text with regard to case\n"
           "  -j N             search with N threads (default: one per core the process\n"
           "                   may run on but one, at most 12); the output is the same\n"
           "                   whatever N\n"
           "  --io HOW         how files are read for TEXT: uring (the default: many at\n"
           "                   once through io_uring, where the system has it and\n"
           "                   N is above 1) or syscalls (one at a time); the output\n"
           "                   is the same\n"
           "  --after WHEN     last written at or after WHEN\n"
           "  --before WHEN    last written before WHEN\n"
           "                   WHEN is typed as in the window's date fields, in the\n"
           "                   national order, e.g. '12:30 15.06.2026'; an empty WHEN\n"
           "                   sets no bound\n"
           "  -0               end each result with a NUL instead of a newline\n"
           "  -z, --archives   search in archives (zip, tar, 7z, ...) and compressed\n"
           "                   files (.gz, .xz, ...) too; a member is written as\n"
           "                   ARCHIVE//MEMBER\n"
           "  --iname          match the pattern's letters a-z in either case\n"
           "  --skip-hidden    pass over files and folders whose names begin with '.'\n"
           "                   (the searched folder itself is searched)\n"
           "  -x, --one-file-system\n"
           "                   enter no folder on another file system than FILES's\n"
           "  --skip-dir PAT   enter no folder whose own name is or matches PAT (a\n"
           "                   shell pattern, letter case significant); repeatable\n"
           "  --min-size SIZE  only regular files of at least SIZE bytes\n"
           "  --max-size SIZE  only regular files of at most SIZE bytes\n"
           "                   SIZE is a number with an optional unit, letter case\n"
           "                   ignored: b, k (1000), m, g, t (powers of 1000), or\n"
           "                   ki (1024), mi, gi, ti\n"
           "  --sort KEY       write the results sorted by KEY: name (the part after\n"
           "                   the last '/') or folder, in the locale's collation as a\n"
           "                   file manager sorts, letter case aside and numbers by\n"
           "                   value; date or size, those unknown (a member of an\n"
           "                   archive, a file gone) last; equal keys in found order.\n"
           "                   The results are held until the search ends\n"
           "  --help, --version\n"
           "\n"
           "The summary line goes to standard error. A file that cannot be scanned\n"
           "is reported there too, and the search goes on.\n"
           "\n"
           "Exit status: 0 something was found, 1 nothing was found, 2 trouble: a\n"
           "usage error, a bad date/time, a write error on standard output (which\n"
           "ends the search), or a file that could not be scanned (whatever else was\n"
           "found). A reader that stops reading, such as head, ends ferrit-find\n"
           "quietly.\n";
}
