// ferrit-find against the search window on the same tree: the same entries
// in the same order, exit codes, NUL-terminated output, bad input, output
// that is lost, a scan that fails.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "IoUringFilters.h"
#include "ResultListModel.h"
#include "SearchFormProbe.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// How ferrit-find is run: with more settings ("NAME=value"), standard output
// into a file instead of a pipe, the tests' build of it with its seam, or
// from another working directory.
struct Run {
    QStringList environment = {};
    QString output = {};
    const char* program = FERRIT_FIND_PATH;
    QString directory = {};
    // The limit on its open files, soft and hard, as for a process that has
    // the three standard streams alone (the others it was handed do not
    // count); 0: as this one's.
    rlim_t descriptors = 0;
    // As the unprivileged user nobody where this process is root, so that
    // permissions keep it out as they keep out a user.
    bool unprivileged = false;
    // Standard error into standard output, in the order they were written.
    bool merged = false;
    // Run in the child before the exec (a seccomp filter, say).
    std::function<void()> inChild = {};
};

Outcome ferritFind(const QStringList& arguments, const Run& run = {}) {
    QProcess process;
    // The C locale's national format: month/day/year, "/" and ":".
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    for (const QString& setting : run.environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    process.setProcessEnvironment(env);
    if (!run.output.isEmpty()) process.setStandardOutputFile(run.output);
    if (!run.directory.isEmpty()) process.setWorkingDirectory(run.directory);
    if (run.merged) process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier(
        [limit = run.descriptors, unprivileged = run.unprivileged, inChild = run.inChild] {
            if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(126);
            if (inChild) inChild();
            if (limit == 0) return;
            // Free after the exec: closed now, or closed by it.
            rlim_t free = 0, bound = 3;
            for (; free < limit - 3; ++bound) {
                const int flags = ::fcntl(int(bound), F_GETFD);
                if (flags == -1 || (flags & FD_CLOEXEC) != 0) ++free;
            }
            const rlimit both{bound, bound};
            ::setrlimit(RLIMIT_NOFILE, &both);
        });
    process.start(QString::fromUtf8(run.program), arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Enough results that their output fills more than one write, and more than
// a pipe holds.
void makeManyFiles(const TestTree& tree) {
    for (int i = 0; i < 4000; ++i)
        tree.file("many/a-file-with-a-name-long-enough-to-fill-the-output-" + std::to_string(i));
}

// While one lives, this process acts as the unprivileged user nobody where it
// is root (its threads too), so that permissions apply as they do to a user.
class AsNobody {
public:
    AsNobody() : m_switched(::geteuid() == 0) {
        if (m_switched && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) m_switched = false;
    }
    ~AsNobody() {
        if (m_switched && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::perror("seteuid");
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    bool m_switched;
};

// The window, with the C locale's national settings as ferrit-find runs
// here, takes `after` and `before` as typed into its date fields and left;
// it searches as nobody where `unprivileged`.
QByteArray windowResults(const QString& files, const QString& text, bool recursion, bool ignoreCase,
                         const QString& after, const QString& before, QString* summary,
                         bool unprivileged = false) {
    TSearchForm form({}, DateTimeSources{NationalSettings{}});
    Ui::SearchForm& ui = form.form();
    SearchFormProbe probe(form);
    for (auto [field, typed] : {std::pair{ui.AfterEdit, after}, std::pair{ui.BeforeEdit, before}}) {
        if (typed.isEmpty()) continue;
        field->setText(typed);
        if (probe.validate(field) != 0) return "bad date/time: " + typed.toUtf8();
    }
    ui.FileComboBox->setEditText(files);
    ui.TextComboBox->setEditText(text);
    ui.IncludeSubsCheckBox->setChecked(recursion);
    ui.IgnoreCaseCheckBox->setChecked(ignoreCase);
    {
        std::optional<AsNobody> rights;
        if (unprivileged) rights.emplace();
        QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    }
    *summary = ui.ResultLabel->text();
    QByteArray lines;
    for (int row = 0; row < form.results().lineCount(); ++row) {
        const std::string_view line = form.results().line(row);
        lines.append(line.data(), static_cast<qsizetype>(line.size()));
        lines.append('\n');
    }
    return lines;
}

void makeTree(const TestTree& tree) {
    tree.file("a.txt", "Hello world");
    tree.file("b.c", "int main() { return 0; }");
    tree.file("sub/c.txt", "HELLO again");
    tree.file("sub/deep/d.txt", "nothing here");
    tree.file("sub/deep/e.c", "hello, main");
    tree.file("z/f.TXT", "hElLo");
    tree.stamp("a.txt", 2019, 5, 1, 8, 0);
    tree.stamp("b.c", 2020, 6, 15, 12, 0);
    tree.stamp("sub/c.txt", 2020, 6, 15, 11, 59, 58);
    tree.stamp("sub/deep/d.txt", 2021, 1, 1, 0, 0);
    tree.stamp("sub/deep/e.c", 2020, 12, 31, 23, 58);
    tree.stamp("z/f.TXT", 2022, 3, 3, 3, 3);
}

}  // namespace

class TestFerritFind : public QObject {
    Q_OBJECT
private slots:
    void sameEntriesAsTheWindow_data();
    void sameEntriesAsTheWindow();
    void exitCodes_data();
    void exitCodes();
    void emptyDateIsNoBound_data();
    void emptyDateIsNoBound();
    void directoryAlone_data();
    void directoryAlone();
    void datesInTheLocale_data();
    void datesInTheLocale();
    void nulTerminatedOutput();
    void namesAreWrittenByteExact();
    void lostOutput_data();
    void lostOutput();
    void readerStopsReading_data();
    void readerStopsReading();
    void failedScan_data();
    void failedScan();
    void walkThatCannotGoOn_data();
    void walkThatCannotGoOn();
    void couldNotLook_data();
    void couldNotLook();
    void failingDisk_data();
    void failingDisk();
    void kernelFileSystemsAreNotRead_data();
    void kernelFileSystemsAreNotRead();
    void descriptorsThatRunOut_data();
    void descriptorsThatRunOut();
    void ringWaitsAlwaysCutShort();
    void sortedOutput_data();
    void sortedOutput();
};

void TestFerritFind::sameEntriesAsTheWindow_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recursion");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("after");  // as typed in the C locale, or empty
    QTest::addColumn<QString>("before");
    QTest::newRow("names, root only") << "*"
                                      << "" << false << true << ""
                                      << "";
    QTest::newRow("names, recursive") << "*.txt"
                                      << "" << true << true << ""
                                      << "";
    QTest::newRow("text, Ignore case, recursive") << "*"
                                                  << "hello" << true << true << ""
                                                  << "";
    QTest::newRow("text, with case, recursive") << "*"
                                                << "HELLO" << true << false << ""
                                                << "";
    QTest::newRow("text, root only") << "*.txt"
                                     << "world" << false << true << ""
                                     << "";
    QTest::newRow("nothing matches") << "*.none"
                                     << "" << true << true << ""
                                     << "";
    // (A directory that exists, given alone, is searched for every file in
    // it: see directoryAlone. One that does not is said: see couldNotLook.)
    QTest::newRow("after") << "*"
                           << "" << true << true << "12:00 06/15/2020"
                           << "";
    QTest::newRow("before") << "*"
                            << "" << true << true << ""
                            << "23:58 12/31/2020";
    QTest::newRow("both, with text") << "*"
                                     << "hello" << true << true << "12:00 06/15/2020"
                                     << "00:00 01/01/2022";
    QTest::newRow("both, given the wrong way round") << "*"
                                                     << "" << true << true << "00:00 01/01/2022"
                                                     << "12:00 06/15/2020";
}

void TestFerritFind::sameEntriesAsTheWindow() {
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, recursion);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, after);
    QFETCH(QString, before);
    TestTree tree;
    makeTree(tree);
    const QString files = QString::fromStdString(tree.root()) + mask;
    QString summary;
    const QByteArray expected =
        windowResults(files, text, recursion, ignoreCase, after, before, &summary);

    QStringList arguments;
    if (recursion) arguments << "-r";
    if (!ignoreCase) arguments << "-c";
    if (!after.isEmpty()) arguments << "--after" << after;
    if (!before.isEmpty()) arguments << ("--before=" + before);
    arguments << files;
    if (!text.isEmpty()) arguments << text;
    // Either way of reading the files, the same.
    for (const char* io : {"--io=uring", "--io=syscalls"}) {
        const Outcome outcome = ferritFind(QStringList{io} + arguments);
        QCOMPARE(outcome.out, expected);
        QCOMPARE(QString::fromUtf8(outcome.err).trimmed(), summary);
        QCOMPARE(outcome.exitCode, expected.isEmpty() ? 1 : 0);
    }
}

void TestFerritFind::exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorContains");
    QTest::newRow("found") << QStringList{"@*.txt"} << 0 << "1 match found.";
    QTest::newRow("nothing found") << QStringList{"@*.none"} << 1 << "0 matches found.";
    QTest::newRow("no FILES") << QStringList{} << 2 << "FILES is missing";
    QTest::newRow("unknown option") << QStringList{"-q", "@*"} << 2 << "unknown option '-q'";
    QTest::newRow("too many operands") << QStringList{"@*", "a", "b"} << 2 << "too many arguments";
    QTest::newRow("--after without a value")
        << QStringList{"@*", "--after"} << 2 << "needs a date/time";
    QTest::newRow("bad hour") << QStringList{"@*", "--after", "24:00 01/01/2020"} << 2
                              << "--after '24:00 01/01/2020': bad date/time at position 1\n"
                                 "  expected hh:mm mm/dd/yy[yy], laid out as '  :     /  /    '";
    QTest::newRow("year without month")
        << QStringList{"@*", "--before", "12:00   /15/2020"} << 2 << "bad date/time at position 7";
    QTest::newRow("only the template: no bound")
        << QStringList{"@*.txt", "--after", "  :     /  /    "} << 0 << "1 match found.";
    QTest::newRow("--io, another way")
        << QStringList{"--io", "mmap", "@*"} << 2 << "--io takes uring or syscalls";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "";
}

void TestFerritFind::exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errorContains);
    TestTree tree;
    makeTree(tree);
    for (QString& a : arguments) a.replace("@", QString::fromStdString(tree.root()));
    const Outcome outcome = ferritFind(arguments);
    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(outcome.err).contains(errorContains), outcome.err.constData());
}

// An empty --after or --before, or one of blanks, sets no bound, as an empty
// date field does: a file from long ago and one from the far future are both
// listed.
void TestFerritFind::emptyDateIsNoBound_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("--after ''") << QStringList{"--after", ""};
    QTest::newRow("--after=") << QStringList{"--after="};
    QTest::newRow("--after, blanks") << QStringList{"--after", "   "};
    QTest::newRow("--before ''") << QStringList{"--before", ""};
    QTest::newRow("--before=, blanks") << QStringList{"--before=                "};
    QTest::newRow("both") << QStringList{"--after", "", "--before", " "};
}

void TestFerritFind::emptyDateIsNoBound() {
    QFETCH(QStringList, options);
    TestTree tree;
    tree.file("new.txt");
    tree.file("old.txt");
    tree.stamp("new.txt", 2100, 1, 1, 0, 0);
    tree.stamp("old.txt", 1990, 1, 1, 0, 0);
    const Outcome outcome = ferritFind(options << QString::fromStdString(tree.path("*")));
    QCOMPARE(outcome.out,
             QByteArray::fromStdString(tree.path("new.txt") + '\n' + tree.path("old.txt") + '\n'));
    QCOMPARE(outcome.exitCode, 0);
}

// A directory alone is searched for every file in it, as the window's
// start-up reads one: that directory, not its parent, with a trailing "/" or
// not, and even when its name reads as a pattern. Run from the tree's top;
// "@" stands for the top as an absolute path.
void TestFerritFind::directoryAlone_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("listed");
    const QStringList inH{"@/h/a.txt", "@/h/b.txt"};
    QTest::newRow("absolute") << QStringList{"@/h", "needle"} << inH;
    QTest::newRow("absolute, trailing /") << QStringList{"@/h/", "needle"} << inH;
    QTest::newRow("relative") << QStringList{"h", "needle"} << QStringList{"h/a.txt", "h/b.txt"};
    QTest::newRow("relative, trailing /")
        << QStringList{"h/", "needle"} << QStringList{"h/a.txt", "h/b.txt"};
    QTest::newRow("no text") << QStringList{"@/h"} << inH;
    QTest::newRow("with subdirectories: its own, not its parent's")
        << QStringList{"-r", "@/h", "needle"} << (inH + QStringList{"@/h/sub/c.txt"});
    QTest::newRow("a name that reads as a pattern")
        << QStringList{"@/[draft]", "needle"} << QStringList{"@/[draft]/x.txt"};
    QTest::newRow("the current directory")
        << QStringList{".", "needle"} << QStringList{"./d", "./top.txt"};
}

void TestFerritFind::directoryAlone() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, listed);
    TestTree tree;
    for (const char* name : {"top.txt", "h/a.txt", "h/b.txt", "h/sub/c.txt", "[draft]/x.txt", "d"})
        tree.file(name, "a needle");
    const QString top = QString::fromStdString(tree.root()).chopped(1);
    for (QString& a : arguments) a.replace("@", top);
    const Outcome outcome = ferritFind(arguments, {.directory = top});
    QByteArray expected;
    for (const QString& path : listed) expected += QString(path).replace("@", top).toUtf8() + '\n';
    QCOMPARE(outcome.out, expected);
    QCOMPARE(outcome.exitCode, 0);
}

// --after and --before take what the window's date fields hold in that
// locale: its separators and its blank where the template has them, one
// character per position whatever its bytes.
void TestFerritFind::datesInTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("badAt");  // 0: accepted
    const auto row = [](const char* name, const char* locale, const char* when, int badAt) {
        QTest::newRow(name) << QString(locale) << QString::fromUtf8(when) << badAt;
    };
    row("de: the national layout", "de_DE.UTF-8", "12:00 15.06.2020", 0);
    row("de: the blank replaced", "de_DE.UTF-8", "12:00x15.0602020", 6);
    row("de: both separators replaced", "de_DE.UTF-8", "12:00 15x06x2020", 9);
    row("de: another locale's separators", "de_DE.UTF-8", "12:00 15-06-2020", 9);
    row("de: the second separator replaced", "de_DE.UTF-8", "12:00 15.06x2020", 12);
    row("de: a full-width digit first", "de_DE.UTF-8", "\uff112:00 15.06.2020", 1);
    row("de: a full-width digit in the year", "de_DE.UTF-8", "12:00 15.06.\uff12020", 13);
    row("de: one character too many, of two bytes", "de_DE.UTF-8", "12:00 15.06.2020\u00e9", 17);
    row("sv: the national layout", "sv_SE.UTF-8", "12:00 2020-06-15", 0);
    row("sv: both separators replaced", "sv_SE.UTF-8", "12:00 2020x06x15", 11);
    row("sv: the second separator replaced", "sv_SE.UTF-8", "12:00 2020-06.15", 14);
    row("nl: the national layout", "nl_NL.UTF-8", "12:00 15-06-2020", 0);
    row("nl: another locale's separators", "nl_NL.UTF-8", "12:00 15.06.2020", 9);
    row("nl: another time separator", "nl_NL.UTF-8", "12.00 15-06-2020", 3);
}

void TestFerritFind::datesInTheLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, when);
    QFETCH(int, badAt);
    TestTree tree;
    const Outcome outcome = ferritFind({"--after", when, QString::fromStdString(tree.root()) + "*"},
                                       {.environment = {"LC_ALL=" + locale}});
    const QString err = QString::fromUtf8(outcome.err);
    if (badAt == 0) {
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(err.startsWith("0 matches found."), qPrintable(err));
    } else {
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(err.startsWith(QString("ferrit-find: --after '%1': bad date/time at position %2\n")
                                    .arg(when)
                                    .arg(badAt)),
                 qPrintable(err));
    }
}

void TestFerritFind::nulTerminatedOutput() {
    TestTree tree;
    tree.file("with\nnewline.txt");
    tree.file("plain.txt");
    const Outcome outcome = ferritFind({"-0", QString::fromStdString(tree.root()) + "*.txt"});
    QCOMPARE(outcome.out, QByteArray::fromStdString(tree.path("plain.txt") + '\0' +
                                                    tree.path("with\nnewline.txt") + '\0'));
}

void TestFerritFind::namesAreWrittenByteExact() {
    TestTree tree;
    tree.file("caf\xe9.txt");
    const Outcome outcome = ferritFind({QString::fromStdString(tree.root()) + "*.txt"});
    QCOMPARE(outcome.out, QByteArray::fromStdString(tree.path("caf\xe9.txt") + '\n'));
}

// Output that cannot be written is an error, and the search ends there.
void TestFerritFind::lostOutput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a few results: lost when the output is flushed at the end")
        << QStringList{"-r", "@*.txt"};
    QTest::newRow("many results: lost while the search runs") << QStringList{"-r", "@many/*"};
    QTest::newRow("--help") << QStringList{"--help"};
}

void TestFerritFind::lostOutput() {
    QFETCH(QStringList, arguments);
    TestTree tree;
    makeTree(tree);
    makeManyFiles(tree);
    for (QString& a : arguments) a.replace("@", QString::fromStdString(tree.root()));
    const Outcome outcome = ferritFind(arguments, {.output = "/dev/full"});
    QCOMPARE(outcome.exitCode, 2);
    // Said once, and no summary: the search did not deliver.
    QCOMPARE(outcome.err, QByteArray("ferrit-find: write error: No space left on device\n"));
}

// A reader that goes away (head) ends ferrit-find without a word: by SIGPIPE
// as usual, and with the same silence where SIGPIPE is ignored.
void TestFerritFind::readerStopsReading_data() {
    QTest::addColumn<QString>("sigpipe");  // the shell's trap for it
    QTest::addColumn<int>("status");       // ferrit-find's, as the shell reports it
    QTest::newRow("SIGPIPE as it comes") << "-" << 128 + SIGPIPE;
    QTest::newRow("SIGPIPE ignored: EPIPE") << "''" << 2;
}

void TestFerritFind::readerStopsReading() {
    QFETCH(QString, sigpipe);
    QFETCH(int, status);
    TestTree tree;
    makeManyFiles(tree);
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    shell.setProcessEnvironment(env);
    shell.start("bash", {"-c",
                         "trap " + sigpipe +
                             " PIPE; \"$0\" \"$1\" | head -c 10 >/dev/null; "
                             "echo \"${PIPESTATUS[0]}\"",
                         FERRIT_FIND_PATH, QString::fromStdString(tree.path("many/*"))});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.readAllStandardOutput().trimmed().toInt(), status);
    QCOMPARE(shell.readAllStandardError(), QByteArray());
}

// A file whose scan fails is reported and passed over, and the exit status
// tells that the search could not look at everything.
void TestFerritFind::failedScan_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("summary");
    QTest::newRow("another file matches")
        << "hello" << QStringList{"a.txt", "c.txt"} << "2 matches found. 3 files in 1 directory";
    QTest::newRow("nothing else matches")
        << "again" << QStringList{} << "0 matches found. 3 files in 1 directory";
}

void TestFerritFind::failedScan() {
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(QString, summary);
    TestTree tree;
    tree.file("a.txt", "hello");
    tree.file("b.txt", "hello again");
    tree.file("c.txt", "hello");
    const Outcome outcome = ferritFind(
        {QString::fromStdString(tree.path("*.txt")), text},
        {.environment = {"FERRIT_FIND_FAIL_SCAN=b.txt"}, .program = FERRIT_FIND_SEAMS_PATH});
    QByteArray expected;
    for (const QString& name : listed) expected += tree.path(name.toStdString()) + '\n';
    QCOMPARE(outcome.out, expected);
    const QString err = QString::fromUtf8(outcome.err);
    QVERIFY2(err.startsWith(QString::fromStdString("ferrit-find: An error occurred searching " +
                                                   tree.path("b.txt") + "\n") +
                            summary),
             qPrintable(err));
    QCOMPARE(outcome.exitCode, 2);
}

void TestFerritFind::walkThatCannotGoOn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("threads");
    for (const char* threads : {"1", "4"})
        for (const char* text : {"", "needle"})
            QTest::addRow("%s, -j %s", *text ? "text" : "names", threads) << text << threads;
}

// Memory that the walk itself cannot have ends it: what was found before is
// written, then "not enough memory to go on" (not a failure of the directory
// it was in, which would read as if the rest had been searched), the summary
// of what was done, and exit 2.
void TestFerritFind::walkThatCannotGoOn() {
    QFETCH(QString, text);
    QFETCH(QString, threads);
    TestTree tree;
    for (const char* name : {"a.txt", "b/c.txt", "starved/d.txt", "z/e.txt"})
        tree.file(name, "a needle");
    QStringList arguments = {"-r", "-j", threads, QString::fromStdString(tree.path("*"))};
    if (!text.isEmpty()) arguments << text;
    const Outcome outcome = ferritFind(arguments, {.environment = {"FERRIT_FIND_STARVE_IN=starved"},
                                                   .program = FERRIT_FIND_SEAMS_PATH,
                                                   .merged = true});
    QCOMPARE(QString::fromUtf8(outcome.out).section(" searched in", 0, 0),
             QString::fromStdString(tree.path("a.txt\n") + tree.path("b/c.txt\n") +
                                    "ferrit-find: not enough memory to go on\n"
                                    "2 matches found. 2 files in 3 directories"));
    QCOMPARE(outcome.exitCode, 2);
}

// What a user cannot look at: a directory without rights, one that may be
// listed but not entered, a file without rights; and entries that are not
// there at all. Every result is written, and beside them, in their places,
// each path that could not be looked at with the system's reason, as grep
// and find say it; then the summary, and exit 2. What is never opened (a
// file smaller than the text, a FIFO, a dangling link, a link to a
// directory) is not said. "@" stands for the tree's root.
void TestFerritFind::couldNotLook_data() {
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recursion");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("output");  // standard output and error as written
    QTest::addColumn<int>("exitCode");
    const QString denied = QStringLiteral(": Permission denied\n");
    const QString rootFiles = "@a.txt\n@dangling.txt\n@noread.txt\n@pipe.txt\n@tiny.txt\n";
    QTest::newRow("names: a directory without rights, in its place")
        << "@*"
        << "" << true << ""
        << rootFiles + "@listonly/c.txt\nferrit-find: @locked/" + denied + "@z/d.txt\n" +
               "7 matches found. 7 files in 4 directories"
        << 2;
    QTest::newRow("text: files without rights too, not one smaller than the text")
        << "@*"
        << "needle" << true << ""
        << "@a.txt\nferrit-find: @noread.txt" + denied + "ferrit-find: @listonly/c.txt" + denied +
               "ferrit-find: @locked/" + denied + "@z/d.txt\n" +
               "2 matches found. 7 files in 4 directories"
        << 2;
    QTest::newRow("a date bound: stamps that cannot be read")
        << "@*"
        << "" << true << "00:00 01/01/1990"
        << rootFiles + "ferrit-find: @listonly/c.txt" + denied + "ferrit-find: @locked/" + denied +
               "@z/d.txt\n6 matches found. 7 files in 4 directories"
        << 2;
    QTest::newRow("nothing matched, but a file could not be looked at")
        << "@*"
        << "absent" << false << ""
        << "ferrit-find: @noread.txt" + denied + "0 matches found. 5 files in 1 directory" << 2;
    QTest::newRow("nothing unreadable, nothing matched")
        << "@z/*"
        << "absent" << false << ""
        << "0 matches found. 1 file in 1 directory" << 1;
    QTest::newRow("a first directory without rights")
        << "@locked"
        << "needle" << false << ""
        << "ferrit-find: @locked/" + denied + "0 matches found. 0 files in 1 directory" << 2;
    QTest::newRow("a directory alone that is not there")
        << "@none/"
        << "needle" << false << ""
        << "ferrit-find: @none/: No such file or directory\n"
           "0 matches found. 0 files in 0 directories"
        << 2;
    QTest::newRow("a name alone that is not there")
        << "@none"
        << "needle" << false << ""
        << "ferrit-find: @none: No such file or directory\n"
           "0 matches found. 0 files in 1 directory"
        << 2;
    QTest::newRow("a name alone, smaller than the text and without rights: never opened")
        << "@tiny.txt"
        << "needle" << false << ""
        << "0 matches found. 1 file in 1 directory" << 1;
    QTest::newRow("a name alone with subdirectories is a pattern")
        << "@d.txt"
        << "" << true << ""
        << "ferrit-find: @locked/" + denied + "@z/d.txt\n1 match found. 1 file in 4 directories"
        << 2;
}

void TestFerritFind::couldNotLook() {
    QFETCH(QString, files);
    QFETCH(QString, text);
    QFETCH(bool, recursion);
    QFETCH(QString, after);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    TestTree tree;
    tree.openToOthers();
    tree.file("a.txt", "a needle");
    tree.file("noread.txt", "a needle");
    tree.file("tiny.txt", "x");
    tree.file("locked/b.txt", "a needle");
    tree.file("listonly/c.txt", "a needle");
    tree.file("z/d.txt", "a needle");
    tree.symlink("missing", "dangling.txt");
    tree.fifo("pipe.txt");
    tree.symlink(tree.root(), "up");
    for (const char* name : {"noread.txt", "tiny.txt", "locked"}) tree.chmod(name, 0);
    tree.chmod("listonly", 0444);
    // Given back however the test ends, so that the tree can be removed.
    const std::shared_ptr<void> giveBack(nullptr, [&tree](void*) {
        for (const char* name : {"noread.txt", "tiny.txt", "locked", "listonly"})
            ::chmod(tree.path(name).c_str(), 0755);
    });
    const QString root = QString::fromStdString(tree.root());
    files.replace("@", root);
    output.replace("@", root);

    QStringList arguments;
    if (recursion) arguments << "-r";
    if (!after.isEmpty()) arguments << "--after" << after;
    arguments << files;
    if (!text.isEmpty()) arguments << text;
    for (const char* io : {"--io=uring", "--io=syscalls"}) {
        const Outcome outcome =
            ferritFind(QStringList{io} + arguments, {.unprivileged = true, .merged = true});
        QCOMPARE(QString::fromUtf8(outcome.out).section(" searched in", 0, 0), output);
        QCOMPARE(outcome.exitCode, exitCode);
    }

    // The window lists the same and passes over, without a word, what it
    // could not look at: no box, and the same summary.
    const QStringList lines = output.split('\n');
    QByteArray results;
    for (const QString& line : lines.mid(0, lines.size() - 1))
        if (!line.startsWith("ferrit-find: ")) results += line.toUtf8() + '\n';
    int boxes = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->reject();
        }
    });
    closer.start(10);
    QString summary;
    const QByteArray listed =
        windowResults(files, text, recursion, true, after, "", &summary, true);
    QCOMPARE(listed, results);
    QCOMPARE(summary.section(" searched in", 0, 0), lines.back());
    QCOMPARE(boxes, 0);
}

void TestFerritFind::failingDisk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("output");  // "@" for the mount's root
    QTest::newRow("names") << ""
                           << "@a.txt\n@bad.txt\nferrit-find: @broken/: Input/output error\n"
                              "@d/e.txt\n3 matches found. 3 files in 3 directories";
    QTest::newRow("text") << "needle"
                          << "@a.txt\nferrit-find: @bad.txt: Input/output error\n"
                             "ferrit-find: @broken/: Input/output error\n"
                             "@d/e.txt\n2 matches found. 3 files in 3 directories";
}

// A disk that fails under a directory's listing and a file's reads: each is
// said in its place with the system's reason, and the search goes on.
void TestFerritFind::failingDisk() {
#ifndef FAILING_FS
    QSKIP("built without libfuse3");
#else
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("mounting a FUSE file system takes root and /dev/fuse");
    QFETCH(QString, text);
    QFETCH(QString, output);
    QTemporaryDir folder;
    QProcess disk;
    disk.start(QStringLiteral(FAILING_FS), {folder.path()});
    QVERIFY(disk.waitForStarted());
    const QString root = folder.path() + '/';
    bool mounted = false;
    for (int i = 0; i < 500 && !mounted; ++i) {
        mounted = QFile::exists(root + "a.txt");
        if (!mounted) QTest::qWait(20);
    }
    QStringList arguments = {"-r", root + "*"};
    if (!text.isEmpty()) arguments << text;
    const Outcome outcome = ferritFind(arguments, {.merged = true});
    ::umount2(folder.path().toLocal8Bit(), MNT_DETACH);
    disk.terminate();
    disk.waitForFinished(5000);
    QVERIFY(mounted);
    QCOMPARE(QString::fromUtf8(outcome.out).section(" searched in", 0, 0),
             output.replace("@", root));
    QCOMPARE(outcome.exitCode, 2);
#endif
}

void TestFerritFind::kernelFileSystemsAreNotRead_data() {
    QTest::addColumn<QString>("files");
    QTest::newRow("/proc") << "/proc/*";
    QTest::newRow("/sys") << "/sys/*";
}

// A content search of the machine's own /proc and /sys ends, finding
// nothing, and reads no file there (/proc/kcore alone is as large as the
// address space): what the system calls show.
void TestFerritFind::kernelFileSystemsAreNotRead() {
    QFETCH(QString, files);
    if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
    if (::access(files.left(files.size() - 1).toLocal8Bit(), R_OK) != 0) QSKIP("not mounted here");
    QTemporaryDir folder;
    const QString log = folder.filePath("calls");
    const Outcome outcome =
        ferritFind({"-f", "-qq", "-y", "-e", "trace=read,pread64", "-o", log, FERRIT_FIND_PATH,
                    "-r", files, "a text no kernel file shows: ferrit"},
                   {.program = "strace"});
    QCOMPARE(outcome.exitCode, 1);
    QFile calls(log);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    // A scan reads with pread64(); read() is the start's (the C library asks
    // /sys for the processors, the sanitizers /proc for the process).
    const QRegularExpression scanRead(QStringLiteral(R"(pread64\(\d+</(proc|sys)/)"));
    while (!calls.atEnd()) {
        const QString line = QString::fromUtf8(calls.readLine());
        QVERIFY2(!scanRead.match(line).hasMatch(), qPrintable(line));
    }
}

void TestFerritFind::descriptorsThatRunOut_data() {
    QTest::addColumn<int>("limit");  // open files allowed, the three standard streams among them
    QTest::addColumn<QString>("text");
    for (const int limit : {4, 5, 6, 7, 8, 511})
        for (const char* text : {"", "needle"})
            QTest::addRow("%d descriptors, %s", limit, *text ? "content" : "names only")
                << limit << QString(text);
}

// However few descriptors the process may have, the search never passes a
// directory or file over for want of one, and never answers "nothing
// matched" for one it could not look at: it lists everything, or says on
// standard error what it could not search and ends with 2.
void TestFerritFind::descriptorsThatRunOut() {
    QFETCH(int, limit);
    QFETCH(QString, text);
    TestTree tree;
    for (const char* top : {"a", "b", "c"})
        for (const char* sub : {"x", "y"})
            for (const char* file : {"1.txt", "2.txt", "3.txt"})
                tree.file(std::string(top) + "/" + sub + "/" + file, "a needle");
    tree.file("top.txt", "a needle");
    tree.file("b/x/deeper/4.txt", "a needle");
    const QStringList arguments = {"-r", QString::fromStdString(tree.path("*")), text};
    const Outcome whole = ferritFind(arguments);
    QCOMPARE(whole.exitCode, 0);
    QCOMPARE(whole.out.count('\n'), 20);
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker tells a readable object by a pipe of
    // its own, made when it checks: below two spare descriptors it fails.
    if (limit < 6) QSKIP("the sanitizers' own checks need two spare descriptors");
#endif
    // ... and now and then above them, when its check comes while the search
    // holds them all: such a run is the checker's failure, and is made again.
    const auto search = [](const QStringList& arguments, rlim_t limit) {
        Outcome outcome;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The leak checker wants descriptors of its own at the end.
            outcome = ferritFind(
                arguments, {.environment = {"ASAN_OPTIONS=detect_leaks=0"}, .descriptors = limit});
            if (!outcome.err.contains("object has invalid vptr")) break;
        }
        return outcome;
    };
    for (const unsigned threads : {1u, 4u}) {
        QStringList withThreads = arguments;
        withThreads.prepend(QString::number(threads));
        withThreads.prepend("-j");
        const Outcome low = search(withThreads, rlim_t(limit));
        const QString err = QString::fromUtf8(low.err);
        const QString where =
            QStringLiteral("-j %1: exit %2, %3").arg(threads).arg(low.exitCode).arg(err);
        if (low.exitCode == 0) {
            QVERIFY2(low.out == whole.out, qPrintable(where));
            QVERIFY2(!err.contains("error"), qPrintable(where));
        } else {
            QVERIFY2(low.exitCode == 2 && err.contains("ferrit-find: An error occurred searching "),
                     qPrintable(where));
            // What was listed is what the whole search lists, in its order.
            const QList<QByteArray> listed = low.out.split('\n');
            const QList<QByteArray> all = whole.out.split('\n');
            qsizetype at = 0;
            for (const QByteArray& line : listed)
                if (!line.isEmpty()) {
                    while (at < all.size() && all[at] != line) ++at;
                    QVERIFY2(at < all.size(), qPrintable(where + " listed " + line));
                }
        }
        if (limit == 511) QCOMPARE(low.exitCode, 0);  // one thread, and room enough
    }
}

// Where a sandbox's policy fails every io_uring_enter with EINTR, the
// search reads with system calls and lists what it finds, on one worker and
// two and the default.
void TestFerritFind::ringWaitsAlwaysCutShort() {
    TestTree tree;
    tree.file("hit.txt", "a needle");
    const QString files = QString::fromStdString(tree.path("*"));
    const auto interrupted = [] {
        if (!refuseIoUringEnter(EINTR)) ::_exit(99);
    };
    for (const QStringList& threads :
         {QStringList{"-j", "1"}, QStringList{"-j", "2"}, QStringList{}}) {
        const Outcome outcome =
            ferritFind(threads + QStringList{files, "needle"}, {.inChild = interrupted});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray(tree.path("hit.txt").c_str()) + '\n');
    }
}

void TestFerritFind::sortedOutput_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // below the root, "|" between the results
    // Found order: z.txt a/File9 a/same b/file10 c/same.
    QTest::newRow("name: case aside, digits by number, equal names in found order")
        << "name" << 0 << "a/File9.txt|b/file10.txt|a/same.txt|c/same.txt|z.txt";
    QTest::newRow("folder") << "folder" << 0
                            << "z.txt|a/File9.txt|a/same.txt|b/file10.txt|c/same.txt";
    QTest::newRow("date") << "date" << 0 << "b/file10.txt|a/same.txt|c/same.txt|a/File9.txt|z.txt";
    QTest::newRow("size") << "size" << 0 << "z.txt|a/File9.txt|a/same.txt|c/same.txt|b/file10.txt";
    QTest::newRow("no such key") << "length" << 2 << "";
}

void TestFerritFind::sortedOutput() {
    QFETCH(QString, key);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    TestTree tree;
    tree.file("b/file10.txt", std::string(300, 'x'));
    tree.file("a/File9.txt", std::string(100, 'x'));
    tree.file("a/same.txt", std::string(100, 'x'));
    tree.file("c/same.txt", std::string(200, 'x'));
    tree.file("z.txt");
    const std::pair<const char*, std::int64_t> stamps[] = {{"z.txt", 1'700'000'000},
                                                           {"b/file10.txt", 1'610'000'000},
                                                           {"a/File9.txt", 1'680'000'000},
                                                           {"a/same.txt", 1'650'000'000},
                                                           {"c/same.txt", 1'650'000'000}};
    for (const auto& [name, seconds] : stamps) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, tree.path(name).c_str(), times, 0), 0);
    }
    const Outcome outcome =
        ferritFind({"-r", "--sort", key, QString::fromStdString(tree.root() + "*.txt")});
    QCOMPARE(outcome.exitCode, exitCode);
    QStringList written = QString::fromUtf8(outcome.out).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : written) line.remove(QString::fromStdString(tree.root()));
    QCOMPARE(written.join(u'|'), output);
}

QTEST_MAIN(TestFerritFind)
#include "tst_ferritfind.moc"
