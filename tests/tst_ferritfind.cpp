// ferrit-find against the search window on the same tree: the same entries
// in the same order, exit codes, NUL-terminated output, bad input.

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "ResultListModel.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome ferritFind(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(FERRIT_FIND_PATH), arguments);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray windowResults(const QString& files, const QString& text, bool recursion, bool ignoreCase,
                         QString* summary) {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    ui.FileComboBox->setEditText(files);
    ui.TextComboBox->setEditText(text);
    ui.IncludeSubsCheckBox->setChecked(recursion);
    ui.IgnoreCaseCheckBox->setChecked(ignoreCase);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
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
}

}  // namespace

class TestFerritFind : public QObject {
    Q_OBJECT
private slots:
    void sameEntriesAsTheWindow_data();
    void sameEntriesAsTheWindow();
    void exitCodes_data();
    void exitCodes();
    void nulTerminatedOutput();
    void namesAreWrittenByteExact();
};

void TestFerritFind::sameEntriesAsTheWindow_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recursion");
    QTest::addColumn<bool>("ignoreCase");
    QTest::newRow("names, root only") << "*" << "" << false << true;
    QTest::newRow("names, recursive") << "*.txt" << "" << true << true;
    QTest::newRow("text, Ignore case, recursive") << "*" << "hello" << true << true;
    QTest::newRow("text, with case, recursive") << "*" << "HELLO" << true << false;
    QTest::newRow("text, root only") << "*.txt" << "world" << false << true;
    QTest::newRow("nothing matches") << "*.none" << "" << true << true;
    QTest::newRow("no pattern") << "" << "" << true << true;
}

void TestFerritFind::sameEntriesAsTheWindow() {
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, recursion);
    QFETCH(bool, ignoreCase);
    TestTree tree;
    makeTree(tree);
    const QString files = QString::fromStdString(tree.root()) + mask;
    QString summary;
    const QByteArray expected = windowResults(files, text, recursion, ignoreCase, &summary);

    QStringList arguments;
    if (recursion) arguments << "-r";
    if (!ignoreCase) arguments << "-c";
    arguments << files;
    if (!text.isEmpty()) arguments << text;
    const Outcome outcome = ferritFind(arguments);
    QCOMPARE(outcome.out, expected);
    QCOMPARE(QString::fromUtf8(outcome.err).trimmed(), summary);
    QCOMPARE(outcome.exitCode, expected.isEmpty() ? 1 : 0);
}

void TestFerritFind::exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorContains");
    QTest::newRow("found") << QStringList{"@*.txt"} << 0 << "1 match found.";
    QTest::newRow("nothing found") << QStringList{"@*.none"} << 1 << "0 matches found.";
    QTest::newRow("no FILES") << QStringList{} << 2 << "FILES is missing";
    QTest::newRow("unknown option") << QStringList{"-x", "@*"} << 2 << "unknown option '-x'";
    QTest::newRow("too many operands") << QStringList{"@*", "a", "b"} << 2 << "too many arguments";
    QTest::newRow("--after without a value") << QStringList{"@*", "--after"} << 2 << "needs a date/time";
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

QTEST_MAIN(TestFerritFind)
#include "tst_ferritfind.moc"
