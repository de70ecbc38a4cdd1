// Start-up: what the command line puts into the search window, and what
// ferrit answers without one.

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "ResultListModel.h"
#include "SearchFormProbe.h"
#include "StartupCommandLine.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// Checks start-up at three depths: the splitting of the command line's words by itself, the search
// window built in this process from the split words, and the finished program run as a child with
// no display. The table-driven tests take a row of words and compare what comes out with that
// row's expected values. The window tests build the form directly and read its fields, while the
// child's exit code and its two output streams come back together in one value. The window rows
// depend on the process's current directory, which is changed for building the form and then put
// back.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs ferrit as a user's terminal would, but with no display at all.
Outcome runFerrit(const QStringList& arguments) {
    // The child would otherwise inherit the test run's own display settings, and a platform chosen
    // there for the tests would hide an answer that needs a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FERRIT_PATH), arguments);
    // False after 30 seconds, and also when the program could not be started. The empty result
    // keeps exit code -1, so a caller's comparison with 0 fails instead of passing on empty
    // output.
    if (!process.waitForFinished(30000)) return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace

// Qt Test calls the private slots in the order declared here. A slot whose name ends in _data is
// run before its namesake and supplies the rows, and the namesake then runs once for each row.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void argumentLongerThanThePathLimit();
    void optionsAfterStartUp();
    void endOfOptions_data();
    void endOfOptions();
    void helpAndVersion();
};

void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");  // "@" stands for the test tree's root, without '/'
    QTest::addColumn<QString>("cwd");            // where the program starts; "@" the tree
    QTest::addColumn<QString>("fileField");
    QTest::addColumn<QString>("textField");

    QTest::newRow("no argument: the current directory, not upper-cased")
        << QStringList{} << "@/Work/src"
        << "@/Work/src/*"
        << "";
    QTest::newRow("no argument in the root directory") << QStringList{} << "/"
                                                       << "/*"
                                                       << "";
    QTest::newRow("a directory") << QStringList{"@/data"} << "/"
                                 << "@/data/*"
                                 << "";
    QTest::newRow("a directory with its slash") << QStringList{"@/data/"} << "/"
                                                << "@/data/*"
                                                << "";
    QTest::newRow("a path ending in a pattern") << QStringList{"@/data/*.txt"} << "/"
                                                << "@/data/*.txt"
                                                << "";
    QTest::newRow("a pattern whose first match is a directory")
        << QStringList{"@/dirs/*.txt"} << "/"
        << "@/dirs/*.txt/*"
        << "";
    QTest::newRow("a pattern without a directory part") << QStringList{"*.txt"} << "/"
                                                        << "/*.txt"
                                                        << "";
    QTest::newRow("a path naming nothing") << QStringList{"@/missing/x*"} << "/"
                                           << "@/missing/x*"
                                           << "";
    QTest::newRow("two arguments") << QStringList{"@/data", "hello"} << "/"
                                   << "@/data/*"
                                   << "hello";
    // A third word empties the text field altogether; "hello" is not kept as the text.
    QTest::newRow("three arguments: no text") << QStringList{"@/data", "hello", "world"} << "/"
                                              << "@/data/*"
                                              << "";
    QTest::newRow("quotes left on by a launcher")
        << QStringList{"\"@/with blanks\"", "\"two words\""} << "/"
        << "@/with blanks/*"
        << "two words";
    QTest::newRow("dot names the current directory") << QStringList{"."} << "@/data"
                                                     << "./*"
                                                     << "";
    QTest::newRow("link to a directory") << QStringList{"@/link"} << "/"
                                         << "@/link/*"
                                         << "";
    // "[draft]" as a pattern matches the file "d" beside the folder.
    QTest::newRow("a folder whose name reads as a pattern") << QStringList{"@/t/[draft]"} << "/"
                                                            << "@/t/[draft]/*"
                                                            << "";
    QTest::newRow("a folder named --help, after --") << QStringList{"--", "--help"} << "@"
                                                     << "--help/*"
                                                     << "";
    // Words behind "--" are still placed by position: "-r" is the second argument, hence the text.
    QTest::newRow("-- and a text") << QStringList{"@/data", "--", "-r"} << "/"
                                   << "@/data/*"
                                   << "-r";
}

void TestStartup::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, cwd);
    QFETCH(QString, fileField);
    QFETCH(QString, textField);
    TestTree tree;
    tree.file("Work/src/main.c");
    tree.file("data/a.txt");
    tree.dir("dirs/a.txt");  // the first entry matching *.txt is a directory
    tree.file("dirs/b.txt");
    tree.dir("with blanks");
    tree.symlink("data", "link");
    tree.dir("t/[draft]");
    tree.file("t/d");
    tree.dir("--help");
    // The tree's root ends in a slash and the rows write their own after "@", so one has to go:
    // "@/data" would otherwise hold two.
    const QString root = QString::fromStdString(tree.root()).chopped(1);

    char previous[4096];
    QVERIFY(::getcwd(previous, sizeof previous) != nullptr);
    // Building the form without an argument reads the current directory, so the change must come
    // before the form and last until it is built.
    QVERIFY(::chdir(QString(cwd).replace("@", root).toLocal8Bit().constData()) == 0);
    std::vector<std::string> words;
    // The loop variable is a copy because replace() changes the string in place.
    for (QString a : arguments) words.push_back(a.replace("@", root).toStdString());
    // As main() passes them on (the toolkit's options aside).
    const StartupCommandLine command = readStartupCommandLine(words);
    QCOMPARE(command.action, StartupCommandLine::Action::OpenWindow);
    // The words before "--" are joined to those behind it, and the "--" itself drops out:
    // "@/data", "--", "-r" has one option word and one literal, giving the form the folder and
    // "-r".
    std::vector<std::string> args(words.begin(), words.begin() + command.optionWords);
    args.insert(args.end(), command.literal.begin(), command.literal.end());
    TSearchForm form(args);
    // Goes back before the fields are compared, because a failing QCOMPARE leaves the function at
    // once and the directory belongs to the whole process.
    QVERIFY(::chdir(previous) == 0);

    QCOMPARE(form.form().FileComboBox->currentText(), fileField.replace("@", root));
    QCOMPARE(form.form().TextComboBox->currentText(), textField);
    QCOMPARE(form.windowTitle(), QString("Ferrit/2"));
}

// The File field is limited for typing; an argument beyond that limit is put
// in whole and searched whole, and edits may take the field back up to its
// length.
void TestStartup::argumentLongerThanThePathLimit() {
    TestTree tree;
    std::vector<std::string> names;
    for (int level = 0; level < 30; ++level) {
        // 197 letters and three digits make 200 characters, within the usual 255 for one name,
        // while thirty levels with their slashes pass 6000, beyond Linux's 4096 for one path.
        std::string name(197, 'd');
        name += std::to_string(100 + level);
        names.push_back(name);
    }
    const std::string found = tree.root() + tree.chain("", names, 30, "found.txt");
    const std::string directory = found.substr(0, found.rfind('/'));
    QVERIFY(directory.size() > 6000);
    for (const auto& [argument, fileField] :
         {std::pair{directory, directory + "/*"}, std::pair{directory + "/", directory + "/*"},
          std::pair{directory + "/*.txt", directory + "/*.txt"}}) {
        TSearchForm form({argument});
        QComboBox* field = form.form().FileComboBox;
        QCOMPARE(field->currentText(), QString::fromStdString(fileField));
        QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
        QCOMPARE(form.results().lineCount(), 1);
        // A result line is read without its line end, whereas the path built above carries one, so
        // it is added here before comparing.
        QCOMPARE(std::string(form.results().line(0)) + '\n', found);

        // The field is exactly as long as its limit now, so a typed letter has no effect.
        QTest::keyClick(field->lineEdit(), Qt::Key_End);
        QTest::keyClick(field->lineEdit(), Qt::Key_A);
        QCOMPARE(field->currentText(), QString::fromStdString(fileField));
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClick(field->lineEdit(), Qt::Key_A);
        QCOMPARE(field->currentText(), QString::fromStdString(fileField).chopped(1) + 'a');
    }
}

void TestStartup::optionsAfterStartUp() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    QVERIFY(ui.IgnoreCaseCheckBox->isChecked());
    QVERIFY(ui.IgnoreCaseMI->isChecked());
    QVERIFY(!ui.IncludeSubsCheckBox->isChecked());
    QVERIFY(!ui.IncludeSubsMI->isChecked());
    QVERIFY(!ui.ShowDateMI->isChecked());
    QVERIFY(!ui.ShowSizeMI->isChecked());
    QVERIFY(!ui.ExternalEditorMI->isChecked());
    QVERIFY(ui.ShowHintsMI->isChecked());
    const SearchFormProbe probe(form);
    QVERIFY(probe.useInternalEditor());
    QVERIFY(!probe.afterInForce() && !probe.beforeInForce());
    QCOMPARE(probe.searchMask(), std::string("*"));
}

void TestStartup::endOfOptions_data() {
    using Action = StartupCommandLine::Action;
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<Action>("action");
    // Counts the words in front of the first "--", or all of them when there is none. The word
    // that decides the action does not end the count, so "--version", "--help" gives 2.
    QTest::addColumn<int>("optionWords");
    QTest::addColumn<QStringList>("literal");
    QTest::newRow("nothing") << QStringList{} << Action::OpenWindow << 0 << QStringList{};
    QTest::newRow("a folder and a text")
        << QStringList{"/src", "main"} << Action::OpenWindow << 2 << QStringList{};
    QTest::newRow("--help") << QStringList{"--help"} << Action::PrintHelp << 1 << QStringList{};
    QTest::newRow("--version after a folder")
        << QStringList{"/src", "--version"} << Action::PrintVersion << 2 << QStringList{};
    QTest::newRow("the first of the two counts")
        << QStringList{"--version", "--help"} << Action::PrintVersion << 2 << QStringList{};
    // The toolkit's own options are passed over but still counted, which gives 3 here.
    QTest::newRow("among the toolkit's options") << QStringList{"-platform", "offscreen", "--help"}
                                                 << Action::PrintHelp << 3 << QStringList{};
    QTest::newRow("after --: a folder")
        << QStringList{"--", "--help"} << Action::OpenWindow << 0 << QStringList{"--help"};
    // The second "--" is an ordinary word by then, so it stays in the literal list and "--version"
    // behind it asks for nothing.
    QTest::newRow("only the first -- ends them")
        << QStringList{"-platform", "offscreen", "--", "--", "--version"} << Action::OpenWindow << 2
        << QStringList{"--", "--version"};
}

void TestStartup::endOfOptions() {
    QFETCH(QStringList, words);
    QFETCH(StartupCommandLine::Action, action);
    QFETCH(int, optionWords);
    QFETCH(QStringList, literal);
    std::vector<std::string> w;
    for (const QString& word : words) w.push_back(word.toStdString());
    const StartupCommandLine command = readStartupCommandLine(w);
    QCOMPARE(command.action, action);
    QCOMPARE(command.optionWords, optionWords);
    QStringList got;
    for (const std::string& word : command.literal) got << QString::fromStdString(word);
    QCOMPARE(got, literal);
}

// Answered at once, without a display and without a window.
void TestStartup::helpAndVersion() {
    const Outcome help = runFerrit({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith("Usage: ferrit "), qPrintable(help.out));
    QVERIFY(help.out.contains("'ferrit -- --help' opens the folder"));
    QVERIFY(help.out.contains("\"Open with\""));
    // Named as a user types it, not by where this copy happens to lie.
    QVERIFY2(help.out.contains("from a terminal or a script: ferrit-find (see its --help)"),
             qPrintable(help.out));
    // Any complaint about a missing display would show up on the error stream, so it has to be
    // empty.
    QCOMPARE(help.err, QString());

    const Outcome version = runFerrit({"-platform", "offscreen", "--version"});
    QCOMPARE(version.exitCode, 0);
    // Compared whole, so one extra line on standard output fails the test.
    QCOMPARE(version.out, QString("ferrit %1\n").arg(FERRIT_VERSION));
}

// Creates the application object that must exist before the first form is built.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
