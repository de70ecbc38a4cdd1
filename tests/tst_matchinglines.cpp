// The matching lines of a found file: read as the scan reads and numbered as
// the built-in editor counts lines, the window that lists them from the
// result list's menu, and the editor opened there at a line.

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "FileField.h"
#include "FileReader.h"
#include "MatchLineFinder.h"
#include "MatchingLines.h"
#include "MatchingLinesModel.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "SlowReads.h"
#include "TEditorForm.h"
#include "TMatchingLinesForm.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

constexpr std::size_t MiB = 1024 * 1024;
const QString Elision(QChar(0x2026));

// Collects what a reading finds; stops it after `stopAfter` blocks (-1: never).
struct Collected : MatchingLinesReceiver {
    std::vector<MatchingLine> lines;
    int blocks = 0;
    int stopAfter = -1;
    void receive(MatchingLine&& line) override { lines.push_back(std::move(line)); }
    bool blockRead() override { return ++blocks == stopAfter; }
};

// A line as the window shows it.
QString shown(const MatchingLine& line) {
    return QString::number(line.number) + ": " + (line.elidedBefore ? Elision : QString()) +
           QString::fromUtf8(line.text) + (line.elidedAfter ? Elision : QString());
}

// Joins nothing and drops nothing, so a line reported twice shows up as an extra entry in the
// comparison.
QStringList shownLines(const std::vector<MatchingLine>& lines) {
    QStringList texts;
    for (const MatchingLine& line : lines) texts << shown(line);
    return texts;
}

// The window after a search of `mask` in `tree` for `text`, shown.
struct Searched {
    // Text and case option are set before the click, since the search starts from them. The click
    // returns with the results listed: the tests select rows right after construction, without
    // waiting.
    Searched(const TestTree& tree, const std::string& mask, const QString& text,
             bool ignoreCase = false)
        : form({tree.path(mask)}) {
        form.form().TextComboBox->setEditText(text);
        form.form().IgnoreCaseCheckBox->setChecked(ignoreCase);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    }
    // Looks the action up by object name on each call, inside the popup menu, so the tests go
    // through the same action a user would choose.
    QAction* item() {
        return form.findChild<QMenu*>("ResultPopupMenu")->findChild<QAction*>("ResultLinesMI");
    }
    ResultListBox* list() { return form.form().ListBox; }
    // Selects the result `entry` and chooses Show Matching Lines.
    TMatchingLinesForm* showLines(const std::string& entry) {
        // Only a row equal to the full path is selected, so `entry` must be written as the result
        // list shows it. If no row matches, the selection stays as it was.
        for (int row = 0; row < form.results().lineCount(); ++row)
            if (form.results().line(row) == entry) list()->setCurrentRow(row);
        item()->trigger();
        // The windows are children of the search form, and children are found in the order they
        // were added, so the last is the newest. Null comes back only if no window is open at all;
        // a test that already has one must also check that it got a different one.
        const QList<TMatchingLinesForm*> windows = form.findChildren<TMatchingLinesForm*>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    TSearchForm form;
};

// Reads the model and not the view, so rows scrolled out of sight count too. While the window is
// still reading, this is only what has arrived so far; wait for reading() to turn false before
// comparing the whole list.
QStringList rowsOf(TMatchingLinesForm* window) {
    QStringList rows;
    for (int row = 0; row < window->lines().rowCount(); ++row) rows << window->lines().text(row);
    return rows;
}

// Serves the matching lines window and the editor alike, as both have labels found by object name.
// The label must exist, because the result of the lookup is used unchecked.
QString status(QWidget* window, const char* panel) {
    return window->findChild<QLabel*>(panel)->text();
}

// The editors the search window owns.
QList<TEditorForm*> editorsOf(TSearchForm& form) {
    // Direct children only: an editor opened from a matching lines window must belong to the
    // search form itself, and one owned by that window would not be counted here.
    return form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly);
}

// Where the editor shows `text`: for each line of the file (its broken
// parts joined), the part in which the text first begins.
QList<qint64> editorLinesHolding(TEditorForm& editor, const QString& text) {
    QList<qint64> lines;
    const QTextDocument* document = editor.form().Editor->document();
    for (QTextBlock block = document->begin(); block.isValid();) {
        QString line;
        QList<int> starts;
        const int first = block.blockNumber();
        do {
            starts << line.size();
            line += block.text();
            block = block.next();
        } while (block.isValid() && TextFileLoader::continuesLine(block));
        const qsizetype at = line.indexOf(text);
        if (at < 0) continue;
        int part = 0;
        while (part + 1 < starts.size() && starts[part + 1] <= at) ++part;
        lines << first + part;
    }
    return lines;
}

}  // namespace

class TestMatchingLines : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void everyLineThatHoldsTheText_data();
    void everyLineThatHoldsTheText();
    void numberedAsTheEditorNumbersLines_data();
    void numberedAsTheEditorNumbersLines();
    void oneCountAgreesWithGrepAndTheEditor_data();
    void oneCountAgreesWithGrepAndTheEditor();
    void matchAcrossTheScansBlockBoundary();
    void theEditorsLimits();
    void fileGoneOrStopped();
    void aFileThatShrinksWhileRead();
    void menuItemForAResultOfATextSearch();
    void windowListsTheLinesAndKeepsThem();
    void enterAndDoubleClickOpenTheEditorAtTheLine();
    void statusSaysWhatWasLeftOut_data();
    void statusSaysWhatWasLeftOut();
    void aLongLineIsShownAroundTheText();
    void theFirstRowIsCurrent();
    void firstLinesShowWhileTheRestIsRead();
    void duringARunningSearch();
    void fitsAtLargerFonts();
};

void TestMatchingLines::cleanup() {
    // What a test held as a local object is gone by now; this closes the windows still open, so
    // that none is carried over into the next test. The list is a copy, so closing windows does
    // not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TMatchingLinesForm*>(w) || qobject_cast<TEditorForm*>(w)) w->close();
}

void TestMatchingLines::everyLineThatHoldsTheText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");  // as typed in the Text field
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QStringList>("lines");

    const QByteArray betas = "alpha\nBeta gamma\nbeta\n";
    QTest::newRow("letter case significant")
        << betas << QByteArray("beta") << false << QStringList({"2: beta"});
    QTest::newRow("a-z folded") << betas << QByteArray("beta") << true
                                << QStringList({"1: Beta gamma", "2: beta"});
    QTest::newRow("folded: letters beyond a-z keep their case")
        << QByteArray("\xc3\xa9t\xc3\xa9\n\xc3\x89T\xc3\x89\n") << QByteArray("\xc3\xa9t\xc3\xa9")
        << true << QStringList({"0: \u00e9t\u00e9"});
    QTest::newRow("a line once, however often it holds the text")
        << QByteArray("x x x\ny\nxx\n") << QByteArray("x") << false
        << QStringList({"0: x x x", "2: xx"});
    QTest::newRow("CR LF line ends")
        << QByteArray("one\r\ntwo needle\r\nneedle three\r\n") << QByteArray("needle") << false
        << QStringList({"1: two needle", "2: needle three"});
    QTest::newRow("lone CR line ends, as the editor takes them")
        << QByteArray("a\rb needle\rc\r\nneedle") << QByteArray("needle") << false
        << QStringList({"1: b needle", "3: needle"});
    QTest::newRow("no final line end, the text on the last line")
        << QByteArray("a\n\n\nlast needle") << QByteArray("needle") << false
        << QStringList({"3: last needle"});
    QTest::newRow("the text at the very end")
        << QByteArray("a\nneedle") << QByteArray("needle") << false << QStringList({"1: needle"});
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("x\nbad \xff needle \xc3\n") << QByteArray("needle") << false
        << QStringList({"1: bad \ufffd needle \ufffd"});
    QTest::newRow("U+2029 ends a line")
        << QByteArray("a\xe2\x80\xa9needle\n") << QByteArray("needle") << false
        << QStringList({"1: needle"});
    QTest::newRow("long line cut on both sides")
        << QByteArray(1000, 'a') + "needle" + QByteArray(1000, 'b') + "\nneedle"
        << QByteArray("needle") << false
        << QStringList({"0: " + Elision + QString(96, 'a') + "needle" + QString(298, 'b') + Elision,
                        "1: needle"});
    QTest::newRow("long line, the text near its start")
        << "x needle " + QByteArray(1000, 'b') << QByteArray("needle") << false
        << QStringList({"0: x needle " + QString(391, 'b') + Elision});
    QTest::newRow("long line cut between characters")
        << QByteArray(1000, 'a') + "needle" + QByteArray("\xc3\xa9").repeated(500)
        << QByteArray("needle") << false
        << QStringList({"0: " + Elision + QString(96, 'a') + "needle" + QString(149, QChar(0xe9)) +
                        Elision});
    QTest::newRow("no line") << QByteArray("nothing\n") << QByteArray("needle") << false
                             << QStringList();
}

// At the scan's block size, and at sizes that put the text and the line
// ends across block boundaries.
void TestMatchingLines::everyLineThatHoldsTheText() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    QFETCH(bool, ignoreCase);
    QFETCH(QStringList, lines);
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    const std::string compared =
        ignoreCase ? foldAsciiUpper(text.toStdString()) : text.toStdString();
    for (const std::size_t block :
         {std::size_t(1), std::size_t(2), std::size_t(7), SearchEngine::DefaultBlockSize}) {
        Collected found;
        const MatchingLinesOutcome outcome =
            MatchingLinesReader(compared, ignoreCase, {}, block).read(tree.path("f.txt"), found);
        QCOMPARE(outcome.end, MatchingLinesOutcome::End::Done);
        QVERIFY2(shownLines(found.lines) == lines, qPrintable(QString("block %1: ").arg(block) +
                                                              shownLines(found.lines).join(" | ")));
        QCOMPARE(outcome.elided, content.size() > 1000);
    }
}

void TestMatchingLines::numberedAsTheEditorNumbersLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("maxLines");

    // Lines of more than 8 code units are broken by the editor of these tests.
    QTest::newRow("long lines broken") << QByteArray(
                                              "aaaaaaaaaaaaaaaaaaaaXYZ\nshort XYZ\n"
                                              "bbbbbbbXYZbbbbbbbbbbbbbbbbXYZ\nXYZ")
                                       << 1000;
    QTest::newRow("characters of two and three bytes count one")
        << QByteArray(
               "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x82\xac"
               "\xe2\x82\xac XYZ\nXYZ")
        << 1000;
    // After seven digits the pair would take units 7 and 8, across the break at 8, so the break
    // has to move. In the second line the first pair ends exactly at 8 and the break can stay.
    QTest::newRow("a surrogate pair is never split")
        << QByteArray(
               "1234567\xf0\x9f\x98\x80XYZ\n123456\xf0\x9f\x98\x80"
               "\xf0\x9f\x98\x80XYZ")
        << 1000;
    // In the second line two stray bytes and six letters put the text at unit 8, the first of the
    // second part; were the two bytes counted as one, it would begin at 7, in the first part. The
    // literal is split before "ABCDEF" because a hex escape takes in all the hex digits that
    // follow it.
    QTest::newRow("bytes that are not UTF-8 count one each")
        << QByteArray(
               "\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90XYZ\n\xe2\x80"
               "ABCDEFXYZ\n\xf0\x9f\x98XYZ")
        << 1000;
    // No number is written down for U+FDD0 or the other ends: the test reads the expected lines
    // off the editor's own document, so both sides must treat them alike.
    QTest::newRow("lone CR, CR LF, U+2029, U+FDD0")
        << QByteArray(
               "abcdefghijXYZ\rabcdefghijklXYZ\r\nXYZ\xe2\x80\xa9"
               "defghijklmnXYZ\xef\xb7\x90XYZ")
        << 1000;
    QTest::newRow("a byte-order mark at the start counts none") << QByteArray(
                                                                       "\xef\xbb\xbf"
                                                                       "1234567XYZ")
                                                                << 1000;
    // Four lines of the file hold the text but the editor may show only 3 lines, so at least the
    // last must be missing on both sides.
    QTest::newRow("within the editor's lines")
        << QByteArray("XYZ\naaaaaaaaaaaaaaaaaaaXYZ\nXYZ\nXYZ\n") << 3;
}

// Each line listed is where the editor shows the text: its number is the
// editor's line, counted from 0, in which the text begins; the lines the
// editor leaves out are not listed.
void TestMatchingLines::numberedAsTheEditorNumbersLines() {
    QFETCH(QByteArray, content);
    QFETCH(int, maxLines);
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    const TextFileLoader::Limits limits{1 << 20, maxLines, 8};

    // Where the editor shows the text: for each line of the file (its
    // broken parts joined), the part in which the text first begins.
    TEditorForm editor(tree.path("f.txt"), nullptr, limits);
    QTRY_VERIFY(!editor.loading());
    const QList<qint64> expected = editorLinesHolding(editor, "XYZ");
    QVERIFY(!expected.isEmpty());

    for (const std::size_t block :
         {std::size_t(1), std::size_t(3), SearchEngine::DefaultBlockSize}) {
        Collected found;
        const EditorTextLimits same{limits.maxBytes, limits.maxLines, limits.maxLineLength};
        MatchingLinesReader("XYZ", false, same, block).read(tree.path("f.txt"), found);
        QList<qint64> numbers;
        for (const MatchingLine& line : found.lines) numbers << line.number;
        QCOMPARE(numbers, expected);
    }
}

void TestMatchingLines::oneCountAgreesWithGrepAndTheEditor_data() {
    QTest::addColumn<QByteArray>("content");
    // What grep -n finds: the same line numbers (LF alone ends lines, none
    // broken), as many lines (some broken) or fewer (other line ends).
    QTest::addColumn<QString>("asGrep");

    QTest::newRow("CR LF") << QByteArray("one\r\ntwo XYZ\r\nthree\r\n\r\nXYZ four\r\nXYZ")
                           << "numbers";
    QTest::newRow("lone CR") << QByteArray("a\rb XYZ\r\rc XYZ\r\nXYZ\r") << "fewer";
    QTest::newRow("U+2029 and U+FDD0")
        << QByteArray("a\xe2\x80\xa9 b XYZ\xe2\x80\xa9\xe2\x80\xa9XYZ\xef\xb7\x90XYZ\n") << "fewer";
    QTest::newRow("long lines broken") << QByteArray(5000, 'a') + "XYZ" + QByteArray(9000, 'b') +
                                              "XYZ\nshort XYZ\n" + QByteArray(4094, 'c') + "XYZ\n"
                                       << "count";
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("\xff\xfe XYZ\n\xe2\x80XYZ\n\xc3XYZ\xf0\x9f\n\xed\xa0\x80\nXYZ\xc3")
        << "numbers";
}

// The matching lines and the tooltip count lines as one: each line listed is
// where the editor shows the text, the tooltip's line is the first of them,
// and where LF alone ends lines the lines are grep's, whatever the blocks
// (the smaller ones put the text across their boundaries).
void TestMatchingLines::oneCountAgreesWithGrepAndTheEditor() {
    QFETCH(QByteArray, content);
    QFETCH(QString, asGrep);
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    const std::string path = tree.path("f.txt");

    TEditorForm editor(path);
    QTRY_VERIFY(!editor.loading());
    const QList<qint64> expected = editorLinesHolding(editor, "XYZ");
    QVERIFY(expected.size() >= 3);

    QProcess grep;
    grep.start("grep", {"-n", "-a", "-F", "XYZ", QString::fromStdString(path)});
    QVERIFY(grep.waitForFinished());
    QList<qint64> grepped;  // from 1
    for (const QByteArray& line : grep.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) grepped << line.left(line.indexOf(':')).toLongLong();
    QVERIFY(!grepped.isEmpty());
    if (asGrep == "fewer") {
        QVERIFY(grepped.size() < expected.size());  // grep's lines hold several of the editor's
    } else {
        QCOMPARE(grepped.size(), expected.size());
        if (asGrep == "numbers")
            for (qsizetype i = 0; i < grepped.size(); ++i) QCOMPARE(expected[i], grepped[i] - 1);
        else
            QVERIFY(expected.last() > grepped.last() - 1);  // the parts of broken lines count
    }
    for (const std::size_t block : {std::size_t(1), std::size_t(2), std::size_t(5),
                                    std::size_t(4096), SearchEngine::DefaultBlockSize}) {
        Collected found;
        MatchingLinesReader("XYZ", false, {}, block).read(path, found);
        QList<qint64> numbers;
        for (const MatchingLine& line : found.lines) numbers << line.number;
        QCOMPARE(numbers, expected);
        const std::optional<MatchLine> tip = MatchLineFinder("XYZ", false, block).find(path);
        QVERIFY(tip);
        QCOMPARE(tip->number, expected.first());
    }
}

// Holes read as zeros: the file holds no line end but those written.
void TestMatchingLines::matchAcrossTheScansBlockBoundary() {
    TestTree tree;
    tree.sparse("large.dat", 3 * MiB);
    std::fstream out(tree.path("large.dat"), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(MiB - 3);
    out << "\nNEEDLE\n";  // across the first block boundary
    out.seekp(2 * MiB + 10);
    out << "\nNEEDLE";
    out.close();
    Collected found;
    MatchingLinesReader("NEEDLE", false).read(tree.path("large.dat"), found);
    // The lines of zeros are broken by the editor every 4096 characters.
    const auto parts = [](std::int64_t chars) { return (chars + 4095) / 4096; };
    QCOMPARE(found.lines.size(), std::size_t(2));
    QCOMPARE(found.lines[0].number, parts(MiB - 3));
    QCOMPARE(QByteArray::fromStdString(found.lines[0].text), QByteArray("NEEDLE"));
    QCOMPARE(found.lines[1].number, parts(MiB - 3) + 1 + parts(MiB + 5));
    QVERIFY(found.lines[1].elidedAfter);  // a megabyte of zeros follows
    QCOMPARE(found.blocks, 2);
}

// Only what the editor shows is read: its first bytes and lines.
void TestMatchingLines::theEditorsLimits() {
    TestTree tree;
    tree.file("f.txt", "needle\nneedle\nneedle\nneedle\n");
    {
        Collected found;
        const MatchingLinesOutcome outcome =
            MatchingLinesReader("needle", false, {16, 1000, 4096}).read(tree.path("f.txt"), found);
        QCOMPARE(shownLines(found.lines), QStringList({"0: needle", "1: needle"}));
        QVERIFY(outcome.pastByteLimit && !outcome.pastLineLimit);
    }
    for (const int maxLines : {2, 4}) {
        Collected found;
        const MatchingLinesOutcome outcome =
            MatchingLinesReader("needle", false, {1 << 20, maxLines, 4096})
                .read(tree.path("f.txt"), found);
        QCOMPARE(static_cast<int>(found.lines.size()), maxLines);
        QCOMPARE(outcome.pastLineLimit, maxLines < 4);
        QVERIFY(!outcome.pastByteLimit);
    }
}

void TestMatchingLines::fileGoneOrStopped() {
    TestTree tree;
    Collected gone;
    const MatchingLinesOutcome outcome =
        MatchingLinesReader("needle", false).read(tree.path("gone.txt"), gone);
    QCOMPARE(outcome.end, MatchingLinesOutcome::End::CannotOpen);
    QCOMPARE(QString::fromStdString(outcome.failure), QString("No such file or directory"));

    tree.file("f.txt", "needle\n" + std::string(100, 'x') + "\nneedle\n");
    Collected stopped;
    stopped.stopAfter = 1;
    QCOMPARE(MatchingLinesReader("needle", false, {}, 64).read(tree.path("f.txt"), stopped).end,
             MatchingLinesOutcome::End::Abandoned);
    QCOMPARE(shownLines(stopped.lines), QStringList({"0: needle"}));
}

// The byte limit is reported only where it cut: a file that shrinks below
// it while it is read is not.
void TestMatchingLines::aFileThatShrinksWhileRead() {
    TestTree tree;
    std::string text;
    for (int i = 0; i < 50; ++i) text += "needle " + std::to_string(i) + '\n';
    for (const bool shrinks : {false, true}) {
        tree.file("f.txt", text);
        struct Shrinking : Collected {
            std::string path;
            bool shrinks = false;
            bool blockRead() override {
                if (shrinks && blocks == 0) ::truncate(path.c_str(), 100);
                return Collected::blockRead();
            }
        } found;
        found.path = tree.path("f.txt");
        found.shrinks = shrinks;
        const MatchingLinesOutcome outcome =
            MatchingLinesReader("needle", false, {300, 1000, 4096}, 64).read(found.path, found);
        QCOMPARE(outcome.end, MatchingLinesOutcome::End::Done);
        QCOMPARE(outcome.pastByteLimit, !shrinks);
        QCOMPARE(found.lines.size(), shrinks ? std::size_t(11) : std::size_t(31));
    }
}

// Show Matching Lines is offered for a result of a search with a text.
void TestMatchingLines::menuItemForAResultOfATextSearch() {
    TestTree tree;
    tree.file("a.txt", "needle\n");
    {
        // An empty text makes this a search by name alone, so there is nothing whose lines could
        // be listed.
        Searched names(tree, "*.txt", "");
        names.list()->setCurrentRow(0);
        QVERIFY(!names.item()->isEnabled());
    }
    Searched text(tree, "*.txt", "needle");
    QCOMPARE(text.item()->text(), QString("Show &Matching Lines"));
    QVERIFY(!text.item()->isEnabled());  // nothing selected
    text.list()->setCurrentRow(0);
    QVERIFY(text.item()->isEnabled());
    // A note is a row of the list but not a found file. It is flushed so that row 1 exists before
    // it is selected.
    text.form.results().appendNote("Using internal editor");
    text.form.results().flush();
    text.list()->setCurrentRow(1);
    QVERIFY(!text.item()->isEnabled());
    // Triggering a disabled action must do nothing, so no window may appear even when the menu is
    // bypassed.
    text.item()->trigger();
    QVERIFY(text.form.findChildren<TMatchingLinesForm*>().isEmpty());
}

// The window lists the file's lines with the search's text and folding, and
// keeps them whatever the searches after it do; each choice opens a window.
void TestMatchingLines::windowListsTheLinesAndKeepsThem() {
    TestTree tree;
    tree.file("a.txt", "first\nthe Needle\nnothing\nneedle again\n");
    tree.file("b.txt", "other needle\n");
    Searched searched(tree, "*.txt", "needle", true);
    TMatchingLinesForm* window = searched.showLines(tree.path("a.txt"));
    QVERIFY(window);
    QCOMPARE(window->objectName(), QString("MatchingLinesForm"));
    QVERIFY(window->isVisible());
    QTRY_VERIFY(!window->reading());
    const QStringList lines = {"1: the Needle", "3: needle again"};
    QCOMPARE(rowsOf(window), lines);
    QCOMPARE(status(window, "StatusPanel"), QString("2 lines hold the text"));
    QVERIFY(window->windowTitle().endsWith(QString::fromStdString(tree.path("a.txt"))));
    // A screen reader reads each row as shown.
    QListView* list = window->findChild<QListView*>("MatchingLinesList");
    // Asks the interface an assistive tool would use: the list has a name, and each row is a child
    // whose name is the row's text.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(access->text(QAccessible::Name), QString("Matching lines"));
    QCOMPARE(access->childCount(), 2);
    QCOMPARE(access->child(1)->text(QAccessible::Name), lines[1]);

    // Another search, and a second window of another file.
    searched.form.form().TextComboBox->setEditText("other");
    // The new search differs in both text and case option, so the first window would change its
    // rows if it looked at the form's fields again.
    searched.form.form().IgnoreCaseCheckBox->setChecked(false);
    QTest::mouseClick(searched.form.form().SearchButton, Qt::LeftButton);
    TMatchingLinesForm* second = searched.showLines(tree.path("b.txt"));
    QVERIFY(second && second != window);
    QTRY_VERIFY(!second->reading());
    QCOMPARE(rowsOf(second), QStringList({"0: other needle"}));
    QCOMPARE(rowsOf(window), lines);
    QCOMPARE(searched.form.findChildren<TMatchingLinesForm*>().size(), 2);

    // Closed, the window goes.
    QPointer<TMatchingLinesForm> closed = window;
    window->close();
    QTRY_VERIFY(!closed);
}

// Enter or a double-click opens the built-in editor at the line: the caret
// on it, the status line counting from it. View still opens at the top.
void TestMatchingLines::enterAndDoubleClickOpenTheEditorAtTheLine() {
    TestTree tree;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += (i == 40 || i == 250 ? "needle " : "line ") + std::to_string(i) + '\n';
    tree.file("a.txt", text);
    Searched searched(tree, "*.txt", "needle");
    TMatchingLinesForm* window = searched.showLines(tree.path("a.txt"));
    // Waits for the rows needed here, not for the end of the reading.
    QTRY_COMPARE(window->lines().rowCount(), 2);
    QListView* list = window->findChild<QListView*>("MatchingLinesList");
    list->setCurrentIndex(window->lines().index(1));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(editorsOf(searched.form).size(), 1);
    TEditorForm* editor = editorsOf(searched.form).last();
    // Not a waiting check: the caret must be at the line as soon as the key has been handled.
    QCOMPARE(editor->form().Editor->textCursor().blockNumber(), 250);
    QCOMPARE(editor->form().Editor->textCursor().positionInBlock(), 0);
    QCOMPARE(status(editor, "StatusPanel1"), QString("Line 250 of 300"));
    const QRect caret = editor->form().Editor->cursorRect();
    QVERIFY(editor->form().Editor->viewport()->rect().contains(caret));
    QTest::keyClick(editor->form().Editor, Qt::Key_Down);
    QTRY_COMPARE(status(editor, "StatusPanel1"), QString("Line 251 of 300"));

    // visualRect too is relative to the viewport, so the clicks below are sent to the viewport and
    // not to the list.
    const QRect first = list->visualRect(window->lines().index(0));
    // As the desktop delivers a double-click: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
    // Exactly one more than before: the first click of the double-click must not open an editor of
    // its own.
    QCOMPARE(editorsOf(searched.form).size(), 2);
    editor = editorsOf(searched.form).last();
    QCOMPARE(editor->form().Editor->textCursor().blockNumber(), 40);
    QCOMPARE(status(editor, "StatusPanel1"), QString("Line 40 of 300"));

    searched.list()->setCurrentRow(0);
    QTest::mouseClick(searched.form.form().EditButton, Qt::LeftButton);
    // The two editors opened earlier stay; each opening adds one.
    QCOMPARE(editorsOf(searched.form).size(), 3);
    editor = editorsOf(searched.form).last();
    QCOMPARE(editor->form().Editor->textCursor().blockNumber(), 0);
    QTRY_COMPARE(status(editor, "StatusPanel1"), QString("Line 0 of 300"));
}

void TestMatchingLines::statusSaysWhatWasLeftOut_data() {
    // The cells below are wrapped in qint64 because Qt Test checks each value against the type of
    // its column, and a plain int would not be accepted.
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("status");
    QTest::newRow("all of it") << qint64(1 << 20) << 100 << false
                               << QStringList({"0: needle", "1: needle", "3: a needle"})
                               << "3 lines hold the text";
    QTest::newRow("the editor's bytes")
        << qint64(16) << 100 << false << QStringList({"0: needle", "1: needle"})
        << "2 lines hold the text; Only the first 16 bytes";
    QTest::newRow("the editor's lines")
        << qint64(1 << 20) << 1 << false << QStringList({"0: needle"})
        << "1 line holds the text; Only the first 1 lines";
    QTest::newRow("a file deleted meanwhile") << qint64(1 << 20) << 100 << true << QStringList()
                                              << "Cannot read the file: No such file or directory";
}

// The status line counts the lines and says where the editor's limits left
// some out, or why the file could not be read.
void TestMatchingLines::statusSaysWhatWasLeftOut() {
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxLines);
    QFETCH(bool, deleted);
    QFETCH(QStringList, rows);
    QFETCH(QString, status);
    TestTree tree;
    tree.file("a.txt", "needle\nneedle\nnothing\na needle\n");
    // Deleted before the window exists, so the reading meets a missing file from the start.
    if (deleted) QVERIFY(::unlink(tree.path("a.txt").c_str()) == 0);
    // Built without a search form, which lets the test set limits small enough to be reached by a
    // file of a few lines.
    TMatchingLinesForm window(tree.path("a.txt"), "needle", false, nullptr,
                              {maxBytes, maxLines, 4096});
    window.show();
    QTRY_VERIFY(!window.reading());
    QCOMPARE(rowsOf(&window), rows);
    // The fetched variable `status` hides the helper of that name; the leading :: reaches the
    // function.
    QCOMPARE(::status(&window, "StatusPanel"), status);
}

// A long line's row is cut around the text, as the result list's tooltip
// cuts it, so that the text is in view.
void TestMatchingLines::aLongLineIsShownAroundTheText() {
    // One line longer than the bytes a reading gives, one shorter.
    for (const std::size_t side : {std::size_t(1000), std::size_t(72)}) {
        TestTree tree;
        tree.file("a.txt", "x\n" + std::string(side, 'a') + "needle" + std::string(side, 'b'));
        TMatchingLinesForm window(tree.path("a.txt"), "needle", false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.reading());
        const QString row = window.lines().text(0);
        QCOMPARE(row, "1: " + Elision + QString(57, 'a') + "needle" + QString(57, 'b') + Elision);
        QCOMPARE(status(&window, "StatusPanel"),
                 QString("1 line holds the text; Long lines shown in part"));
        QListView* list = window.findChild<QListView*>("MatchingLinesList");
        const QRect rect = list->visualRect(window.lines().index(0));
        const qsizetype textEnd = row.indexOf("needle") + 6;
        QVERIFY2(rect.left() + list->fontMetrics().horizontalAdvance(row.left(textEnd)) <
                     list->viewport()->width(),
                 qPrintable(row));
        // The row is as wide as it needs to be, not as wide as the bytes
        // kept (over three times as many).
        QVERIFY(list->gridSize().width() < 2 * list->fontMetrics().horizontalAdvance(row));
    }
}

// The first row is current as soon as it is there: End goes to the last
// row, and Enter opens the editor at its line.
void TestMatchingLines::theFirstRowIsCurrent() {
    TestTree tree;
    tree.file("a.txt", "needle\nx\nneedle\nx\nx\nneedle\n");
    QWidget owner;
    TMatchingLinesForm* window =
        TMatchingLinesForm::open(tree.path("a.txt"), "needle", false, &owner);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(!window->reading());
    QListView* list = window->findChild<QListView*>("MatchingLinesList");
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return);
    const QList<TEditorForm*> editors = owner.findChildren<TEditorForm*>();
    QCOMPARE(editors.size(), 1);
    QCOMPARE(editors[0]->form().Editor->textCursor().blockNumber(), 5);
}

// A large file on a slow device: its first lines show while the rest is
// read, the status line counts them, and closing the window ends the reading.
void TestMatchingLines::firstLinesShowWhileTheRestIsRead() {
    TestTree tree;
    std::string block;
    for (int i = 0; block.size() < MiB; ++i)
        block += "some text, needle " + std::to_string(i) + '\n';
    {
        std::ofstream out(tree.path("slow.txt"), std::ios::binary);
        for (int i = 0; i < 40; ++i) out << block;
    }
    Searched searched(tree, "slow.txt", "needle");
    // Made only after the search has run, so that the delay falls on the window's reading and not
    // on the search.
    const SlowReads slow("slow.txt", std::chrono::milliseconds(100));
    TMatchingLinesForm* window = searched.showLines(tree.path("slow.txt"));
    QTRY_VERIFY(window->lines().rowCount() > 0);
    // Rows are there while the reading goes on, so they are handed over as they are found and not
    // all at the end.
    QVERIFY(window->reading());
    QVERIFY2(status(window, "StatusPanel").startsWith("Reading... "),
             qPrintable(status(window, "StatusPanel")));
    QCOMPARE(window->lines().text(0), QString("0: some text, needle 0"));
    window->close();
    // A read already under way when the window closes may still be counted, hence the one allowed.
    // At 100 ms a read, 400 ms would show several more if the reading went on.
    const int reads = slow.reads();
    QTest::qWait(400);
    QVERIFY2(slow.reads() <= reads + 1,
             qPrintable(QString("%1 > %2").arg(slow.reads()).arg(reads)));
}

// During a search the item works on what is listed so far.
void TestMatchingLines::duringARunningSearch() {
    TestTree tree;
    tree.file("a/hit.txt", "x\nneedle\n");
    // The large sparse files have no match but take time to read, which keeps the search running
    // after the hit in "a" is listed.
    for (int d = 0; d < 40; ++d) {
        // Appended: g++ 12's -Wrestrict misreads "b" + std::string.
        std::string dir = "b";
        dir += std::to_string(100 + d);
        tree.sparse(dir + "/big", 64 << 20);
    }
    TSearchForm form({tree.root(), "needle"});
    form.form().IncludeSubsCheckBox->setChecked(true);
    form.show();
    QPointer<TMatchingLinesForm> window;
    // With an interval of 0 the timer fires whenever events are processed, also while the search
    // is running inside the click.
    QTimer during;
    during.setInterval(0);
    connect(&during, &QTimer::timeout, &form, [&] {
        // Acts once: only while the search runs, with a row shown and no window opened yet. Row 0
        // is the hit, as no other file holds the text.
        if (window || !form.searchRunning() || form.results().shownCount() == 0) return;
        form.form().ListBox->setCurrentRow(0);
        form.findChild<QAction*>("ResultLinesMI")->trigger();
        const QList<TMatchingLinesForm*> windows = form.findChildren<TMatchingLinesForm*>();
        if (!windows.isEmpty()) window = windows.first();
    });
    during.start();
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    // Checked without waiting, because the window must have been opened before the click returned,
    // during the search.
    QVERIFY(window);
    QTRY_VERIFY(!window->reading());
    QCOMPARE(rowsOf(window), QStringList({"1: needle"}));
}

// At 14 pt the menu item, the rows and the status line are whole; each row
// as wide as its text is drawn, in the system's fixed font whatever its
// pitch (once more where that font is a proportional one).
void TestMatchingLines::fitsAtLargerFonts() {
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(14);
    QApplication::setFont(larger);
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{before};
    TestTree tree;
    // A long line of W, wider than M in a proportional font.
    tree.file("a.txt", "the needle\n" + std::string(500, 'W') + "needle\n");
    Searched searched(tree, "*.txt", "needle");
    TMatchingLinesForm* window = searched.showLines(tree.path("a.txt"));
    QTRY_VERIFY(!window->reading());
    QLabel* line = window->findChild<QLabel*>("StatusPanel");
    QCOMPARE(line->text(), QString("2 lines hold the text; Long lines shown in part"));
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
    QListView* list = window->findChild<QListView*>("MatchingLinesList");
    QVERIFY(std::abs(QFontInfo(list->font()).pointSizeF() - 14) < 0.5);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QCOMPARE(QFontInfo(list->font()).family(), QFontInfo(fixed).family());
    if (qEnvironmentVariableIsSet("FERRIT_TEST_FIXED_FONT_IS_PROPORTIONAL"))
        QVERIFY(!QFontInfo(list->font()).fixedPitch());
    // Scrolled as far as it goes, every row shows the end of its text.
    QScrollBar* across = list->horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    across->setValue(across->maximum());
    for (int row = 0; row < 2; ++row) {
        const QRect rect = list->visualRect(window->lines().index(row));
        const QString text = window->lines().text(row);
        QVERIFY2(rect.height() >= list->fontMetrics().height() &&
                     rect.left() + list->fontMetrics().horizontalAdvance(text) <=
                         list->viewport()->width(),
                 qPrintable(text));
    }
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMatchingLines)
#include "tst_matchinglines.moc"
