// The editor window on its own, driven by its controls: the status line and
// its counter, the keys, the scroll bar, Find, the switches, the clipboard,
// Close, and what it makes of files of every kind and size.

#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <fstream>
#include <string_view>

#include "EditorLineCounter.h"
#include "MatchingLines.h"
#include "ModalScript.h"
#include "TEditorForm.h"
#include "TestTree.h"

namespace {

// "line 0\nline 1\n...": `count` lines, each with its line end.
std::string numberedLines(int count, const std::string& prefix = "line ") {
    std::string text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + '\n';
    return text;
}

// Looks the label up by its object name, built from `number`; there must be such a label, as the
// result is used unchecked. The panels hold the line counter (1), the editing mode (2) and the
// loader's notice (3). The text is what the last refresh wrote, so most callers wait for a tick
// first.
QString panel(TEditorForm& editor, int number) {
    return editor.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(number))->text();
}

// Writes `count` times `line`, then `tail`: files of millions of lines
// without holding them in memory twice.
void repeatedFile(const TestTree& tree, const std::string& name, std::string_view line, int count,
                  std::string_view tail) {
    // Binary mode keeps each '\n' a single byte on every platform; the edge tests depend on exact
    // file sizes.
    std::ofstream out(tree.path(name), std::ios::binary);
    std::string block;
    // The inner loop advances `written`, the outer one flushes a block of about 1 MiB at a time.
    // With "a\n" a block takes 524,288 lines, so 2,000,000 lines go out in four writes.
    for (int written = 0; written < count;) {
        block.clear();
        for (; written < count && block.size() < (1 << 20); ++written) block += line;
        out << block;
    }
    out << tail;
    // A failed check returns from this helper alone; the calling test runs on with the failure
    // recorded. The same holds for the checks in the other helpers.
    QVERIFY(out.good());
}

// Shows the window and waits until the whole file is in.
void showLoaded(TEditorForm& editor) {
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.loading(), 60000);
}

// The line the caret is on.
int caretLine(TEditorForm& editor) { return editor.form().Editor->textCursor().blockNumber(); }

// The first line in view.
int firstLineShown(TEditorForm& editor) {
    // The position is in viewport coordinates, so (0, 0) is the top left corner of the visible
    // text whatever the scroll position.
    return editor.form().Editor->cursorForPosition(QPoint(0, 0)).blockNumber();
}

// Keys go straight to the text edit, not to the window, and each click is a press and a release.
// With `times` 0 nothing is sent.
void press(TEditorForm& editor, Qt::Key key, int times = 1,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int i = 0; i < times; ++i) QTest::keyClick(editor.form().Editor, key, modifiers);
}

// Waits for the next status refresh of the timer.
void waitForTick(TEditorForm& editor) {
    // The timer is found by object name and must be running, or the wait below would just run out.
    auto* timer = editor.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    // The spy has to exist before the wait starts. wait() runs the event loop and comes back after
    // the whole timeout signal has been delivered, so slots connected directly to the timer have
    // done their work by then. It gives up after a second.
    QSignalSpy ticks(timer, &QTimer::timeout);
    QVERIFY(ticks.wait(1000));
}

// Resizes the window until exactly `rows` rows of the window's font fit the text area.
void fitRows(TEditorForm& editor, int rows) {
    // One row is the height of a single text line in the window's font, not in the font of the
    // text edit.
    const int rowHeight = editor.fontMetrics().size(Qt::TextSingleLine, "Hy").height();
    for (int attempt = 0; attempt < 3 && editor.rows() != rows; ++attempt) {
        // The target is half a row more than needed, which leaves room for rounding either way.
        // With rows of 16 pixels and 20 wanted, the target is 328; an area of 300 is 28 short, and
        // the window grows by that much. The result is negative when the area is too high, and the
        // window shrinks.
        const int missing = rows * rowHeight + rowHeight / 2 - editor.form().Editor->height();
        editor.resize(editor.width(), editor.height() + missing);
        // The new size reaches the text area through layout events; without handling them here,
        // the next round would measure the old height.
        QCoreApplication::processEvents();
    }
    QCOMPARE(editor.rows(), rows);
}

// The middle of `part` of the scroll bar as it stands.
QPoint barPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
}

// Answers the find dialog with `text` typed (Enter), or cancels it for a null text.
void answerFind(ModalScript& script, const QString& text) {
    script.then([text](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("FindDialog1"));
        auto* field = modal->findChild<QLineEdit*>();
        if (text.isNull()) {
            QTest::keyClick(field, Qt::Key_Escape);
            return;
        }
        field->clear();
        if (text.size() <= 100)
            QTest::keyClicks(field, text);
        else
            field->setText(text);  // as pasted
        QTest::keyClick(field, Qt::Key_Return);
    });
}

}  // namespace

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void statusAndArrowKeys();
    void pageKeys_data();
    void pageKeys();
    void pageDownWithoutRows();
    void insertAndOverwrite();
    void findMovesTheStatusNotTheCaret();
    void findComparesWholeLines_data();
    void findComparesWholeLines();
    void findWhileTheFileComesIn_data();
    void findWhileTheFileComesIn();
    void findNextGoesOnFromTheLineReported();
    void findNextWhileTheFileComesIn();
    void scrollBarMoves_data();
    void scrollBarMoves();
    void scrollBarDrag();
    void clipboard();
    void closeAsksNothingAndKeepsNothing();
    void wordWrap();
    void popupMenu();
    void texts_data();
    void texts();
    void limits_data();
    void limits();
    void limitsAtTheirEdges_data();
    void limitsAtTheirEdges();
    void largeFileComesInWhileTheWindowIsUsed();
    void closingWhileLoading();
    void aFileThatShrinksWhileLoading();
    void aFailureAfterTheWindowShowsIsSaidInIt();
    void readOnlyUntickedWhileLoading();
    void overwriteUndoesOneKeyAtATime_data();
    void overwriteUndoesOneKeyAtATime();
    void longLinesBreakAfterCharacters_data();
    void longLinesBreakAfterCharacters();
    void openedAtALine();
    void emptyWindow();
};

void TestEditor::statusAndArrowKeys() {
    TestTree tree;
    tree.file("f.txt", numberedLines(120));
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QCOMPARE(editor.windowTitle(), QString::fromStdString("Ferrit - " + tree.path("f.txt")));
    QVERIFY(editor.form().ReadOnlyMI->isChecked());
    QVERIFY(!editor.form().WordWrapMI->isChecked());
    QVERIFY(editor.form().Editor->isReadOnly());
    waitForTick(editor);
    QCOMPARE(panel(editor, 1), QString("Line 0 of 120"));
    QCOMPARE(panel(editor, 2), QString("Read only"));
    QCOMPARE(panel(editor, 3), QString());
    QCOMPARE(editor.form().ScrollBarV->maximum(), 120);

    press(editor, Qt::Key_Down, 3);
    QCOMPARE(caretLine(editor), 3);  // the key reached the text
    waitForTick(editor);
    QCOMPARE(panel(editor, 1), QString("Line 3 of 120"));
    QCOMPARE(editor.form().ScrollBarV->value(), 3);

    // Keys with Shift, Ctrl or Alt are other keys: not counted.
    press(editor, Qt::Key_Down, 1, Qt::ShiftModifier);
    press(editor, Qt::Key_Up, 1, Qt::ControlModifier);
    QCOMPARE(editor.topline(), 3);

    press(editor, Qt::Key_Up, 4);
    QCOMPARE(editor.topline(), -1);
    waitForTick(editor);
    QCOMPARE(editor.topline(), 0);
    QCOMPARE(panel(editor, 1), QString("Line 0 of 120"));
}

// The numbers assume 20 visible rows, which pageKeys() sets up before it sends a key.
void TestEditor::pageKeys_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("counted");    // right after the key
    QTest::addColumn<int>("afterTick");  // clamped
    // Page Down rounds up to a multiple of the rows instead of adding them: from 7 it goes to 20,
    // not 27. From 20, already a multiple, it goes a full page on to 40.
    QTest::newRow("Page Down from 7 to the next multiple of 20")
        << 7 << int(Qt::Key_PageDown) << 20 << 20;
    QTest::newRow("Page Down from 20") << 20 << int(Qt::Key_PageDown) << 40 << 40;
    QTest::newRow("Page Up from 40") << 40 << int(Qt::Key_PageUp) << 20 << 20;
    // Page Up subtracts a full page without rounding: 7 - 20 = -13. The counter really holds that
    // value until the tick makes it 0.
    QTest::newRow("Page Up from 7, clamped at the tick") << 7 << int(Qt::Key_PageUp) << -13 << 0;
}

void TestEditor::pageKeys() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, counted);
    QFETCH(int, afterTick);
    TestTree tree;
    tree.file("f.txt", numberedLines(100));
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    fitRows(editor, 20);
    press(editor, Qt::Key_Down, from);
    QCOMPARE(editor.topline(), from);
    press(editor, Qt::Key(key));
    QCOMPARE(editor.topline(), counted);
    waitForTick(editor);
    QCOMPARE(editor.topline(), afterTick);
    QCOMPARE(panel(editor, 1), QString("Line %1 of 100").arg(afterTick));
}

void TestEditor::pageDownWithoutRows() {
    TestTree tree;
    tree.file("f.txt", numberedLines(100));
    TEditorForm editor(tree.path("f.txt"));
    // Before the first resize no row is known.
    QCOMPARE(editor.rows(), 0);
    // Arrow keys move by one and need no row count, so they work on a window never shown. Page
    // Down has no page size to go by yet and must leave the counter at 5.
    press(editor, Qt::Key_Down, 5);
    press(editor, Qt::Key_PageDown);
    QCOMPARE(editor.topline(), 5);

    // A text area lower than one row.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Takes the whole height of the text area off the window and gives two pixels back. A window
    // of 400 with an area of 300 becomes 102 high, and the area is left with 2, less than any row.
    editor.resize(editor.width(), editor.height() - editor.form().Editor->height() + 2);
    QCoreApplication::processEvents();
    QCOMPARE(editor.rows(), 0);
    press(editor, Qt::Key_PageDown);
    QCOMPARE(editor.topline(), 5);
}

void TestEditor::insertAndOverwrite() {
    TestTree tree;
    tree.file("f.txt", numberedLines(3));
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QPlainTextEdit* text = editor.form().Editor;

    editor.form().ReadOnlyMI->trigger();
    QVERIFY(!editor.form().ReadOnlyMI->isChecked());
    QVERIFY(!text->isReadOnly());
    waitForTick(editor);
    QCOMPARE(panel(editor, 2), QString("Overwrite"));
    QTest::keyClicks(text, "X");
    QCOMPARE(text->document()->firstBlock().text(), QString("Xine 0"));

    press(editor, Qt::Key_Insert);
    waitForTick(editor);
    QCOMPARE(panel(editor, 2), QString("Insert"));
    QTest::keyClicks(text, "Y");
    QCOMPARE(text->document()->firstBlock().text(), QString("XYine 0"));

    editor.form().ReadOnlyMI->trigger();
    QVERIFY(editor.form().ReadOnlyMI->isChecked());
    QTest::keyClicks(text, "Z");
    QCOMPARE(text->document()->firstBlock().text(), QString("XYine 0"));
    waitForTick(editor);
    QCOMPARE(panel(editor, 2), QString("Read only"));
}

void TestEditor::findMovesTheStatusNotTheCaret() {
    TestTree tree;
    std::string text = numberedLines(57);
    text += "a needle here\n";
    text += numberedLines(30, "more ");
    text += "another needle\n";
    tree.file("f.txt", text);
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    press(editor, Qt::Key_Down, 3);
    waitForTick(editor);
    const int shown = firstLineShown(editor);

    ModalScript script;
    answerFind(script, "needle");
    editor.form().FindMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    // At once, without waiting for the timer.
    QCOMPARE(panel(editor, 1), QString("Line 57 of 89"));
    QCOMPARE(editor.form().ScrollBarV->value(), 57);
    QCOMPARE(caretLine(editor), 3);
    QCOMPARE(firstLineShown(editor), shown);

    // No match (case counts), an empty text, Cancel: nothing changes.
    for (const QString& answer : {QString("NEEDLE"), QString(""), QString()}) {
        answerFind(script, answer);
        editor.form().FindMI->trigger();
        QCOMPARE(script.stepsLeft(), 0);
        QCOMPARE(editor.topline(), 57);
        QCOMPARE(caretLine(editor), 3);
    }
    QCOMPARE(script.unexpected(), 0);
}

// Find compares whole lines, and counts as the status line does: the line
// it gives is the piece of a broken line where the text begins, the line the
// result list's tooltip and the matching-lines window give.
void TestEditor::findComparesWholeLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");  // -1: not found
    // Shown as: "short", the long line in two (the second from "dle" on), 4096
    // c's whole, "dd".
    const QByteArray broken = "short\n" + QByteArray(4093, 'a') + "needle" + QByteArray(900, 'b') +
                              "\n" + QByteArray(4096, 'c') + "\ndd\n";
    QTest::newRow("across the place a long line was broken: where it begins")
        << broken << "needle" << 1;
    QTest::newRow("after that place: the piece that holds it") << broken << "bbbb" << 2;
    QTest::newRow("the line after a broken one") << broken << "dd" << 4;
    QTest::newRow("not across the end of a broken line") << broken << "bc" << -1;
    QTest::newRow("not across the end of a line of 4096 characters") << broken << "cd" << -1;
    QTest::newRow("in the third piece of a line of 9,006 characters")
        << "first\n" + QByteArray(9000, 'x') + "NEEDLE\nlast\n"
        << "NEEDLE" << 3;
    QTest::newRow("across the second break: where it begins")
        << "first\n" + QByteArray(8189, 'x') + "NEEDLE\nlast\n"
        << "NEEDLE" << 2;
    QTest::newRow("across two breaks: where it begins")
        << "x\n" + QByteArray(4090, 'a') + QByteArray(4096, 'b') + "cc\n"
        << "aaaaaa" + QString(4096, 'b') + "cc" << 1;
    QTest::newRow("after astral characters: counted as characters")
        << QString("\U0001F600").repeated(4100).toUtf8() + "needle\n"
        << "needle" << 1;
}

void TestEditor::findComparesWholeLines() {
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(int, line);
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    TEditorForm editor(tree.path("f.txt"));
    editor.show();
    QTRY_VERIFY(!editor.loading());
    const int lines = editor.lineCount();
    waitForTick(editor);

    ModalScript script;
    answerFind(script, text);
    editor.form().FindMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(editor.topline(), std::max(line, 0));
    QCOMPARE(panel(editor, 1), QString("Line %1 of %2").arg(std::max(line, 0)).arg(lines));
    QCOMPARE(script.unexpected(), 0);

    // The matching-lines window's count of the same file.
    struct First : MatchingLinesReceiver {
        std::int64_t number = -1;
        void receive(MatchingLine&& found) override {
            if (number < 0) number = found.number;
        }
        bool blockRead() override { return false; }
    } first;
    MatchingLinesReader(text.toStdString(), false).read(tree.path("f.txt"), first);
    QCOMPARE(first.number, std::int64_t{line});
}

// A Find while the file comes in looks on as the rest comes in, the status
// line saying so, until it finds the text or the whole file is in; Esc or a
// new Find ends it. It never answers "not there" for what has not come yet.
void TestEditor::findWhileTheFileComesIn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("then");  // what the user does while it looks
    QTest::addColumn<int>("line");      // where the counter ends
    QTest::newRow("found once it comes in") << "a needle"
                                            << "" << 876'543;
    QTest::newRow("in no line: nothing happens") << "no such text"
                                                 << "" << 0;
    QTest::newRow("Esc stops it") << "a needle"
                                  << "Esc" << 0;
    QTest::newRow("a new Find takes its place") << "a needle"
                                                << "Find more 100000" << 876'544 + 100'000;
}

void TestEditor::findWhileTheFileComesIn() {
    QFETCH(QString, text);
    QFETCH(QString, then);
    QFETCH(int, line);
    TestTree tree;
    const int count = 1'000'000;
    std::string content = numberedLines(876'543);
    content += "a needle\n" + numberedLines(count - 876'544, "more ");
    tree.file("f.txt", content);
    QWidget owner;
    QPointer<TEditorForm> editor = TEditorForm::open(tree.path("f.txt"), &owner);
    QVERIFY(editor && editor->loading());
    ModalScript script;
    answerFind(script, text);
    editor->form().FindMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QVERIFY2(editor->loading(), "the file came in before the test could look");
    QCOMPARE(editor->topline(), 0);
    QVERIFY2(panel(*editor, 3)
                 .startsWith(QString("Still looking for \"%1\" (Esc stops); Loading...").arg(text)),
             qPrintable(panel(*editor, 3)));
    if (then == "Esc") {
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Esc is the window's shortcut, taken where the focus window is:
        // that may follow the activation a moment later.
        QTRY_COMPARE(QGuiApplication::focusWindow(), editor->windowHandle());
        QVERIFY2(editor->loading(), "the file came in before Esc could be pressed");
        QTest::keyClick(editor->form().Editor, Qt::Key_Escape);
        QVERIFY2(panel(*editor, 3).startsWith("Loading..."), qPrintable(panel(*editor, 3)));
    } else if (then.startsWith("Find ")) {
        answerFind(script, then.mid(5));
        editor->form().FindMI->trigger();
        QCOMPARE(script.stepsLeft(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 120000);
    QTRY_COMPARE(editor->topline(), line);
    waitForTick(*editor);
    QCOMPARE(panel(*editor, 1), QString("Line %1 of %2").arg(line).arg(count));
    QCOMPARE(panel(*editor, 3), QString());
    QCOMPARE(caretLine(*editor), 0);  // Find moves the counter, not the caret
    QCOMPARE(script.unexpected(), 0);
}

// Find next goes on from the line the last Find or Find next reported, not
// from the counter; with no line below, or before any Find, nothing changes.
void TestEditor::findNextGoesOnFromTheLineReported() {
    TestTree tree;
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += (i == 3 || i == 7 || i == 9 ? "a needle " : "hay ") + std::to_string(i) + '\n';
    tree.file("f.txt", text);
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // Shortcuts are taken where the focus window is, which may follow a moment later.
    QTRY_COMPARE(QGuiApplication::focusWindow(), editor.windowHandle());
    press(editor, Qt::Key_Down, 2);
    editor.form().FindnextMI->trigger();  // no Find yet
    QCOMPARE(editor.topline(), 2);

    ModalScript script;
    answerFind(script, "needle");
    editor.form().FindMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(editor.topline(), 3);
    press(editor, Qt::Key_Down, 5);  // the counter moves on; Find next goes from 3
    QCOMPARE(editor.topline(), 8);
    waitForTick(editor);
    const int shown = firstLineShown(editor);
    // F3 as typed, then the item; at once, as Find. Offscreen, the focus
    // does not come back from the find dialog by itself.
    editor.activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), editor.windowHandle());
    QTest::keyClick(editor.form().Editor, Qt::Key_F3);
    QCOMPARE(editor.topline(), 7);
    QCOMPARE(panel(editor, 1), QString("Line 7 of 12"));
    QCOMPARE(editor.form().ScrollBarV->value(), 7);
    for (int expected : {9, 9, 9}) {
        editor.form().FindnextMI->trigger();
        QCOMPARE(editor.topline(), expected);
        QCOMPARE(panel(editor, 3), QString());
    }
    QCOMPARE(caretLine(editor), 7);
    QCOMPARE(firstLineShown(editor), shown);

    // A Find that reports no line leaves Find next nothing to go on from.
    answerFind(script, "NEEDLE");
    editor.form().FindMI->trigger();
    editor.form().FindnextMI->trigger();
    QCOMPARE(editor.topline(), 9);
    // Cancel is no Find: Find next still goes on from what it reported last.
    answerFind(script, "needle");
    editor.form().FindMI->trigger();
    answerFind(script, QString());
    editor.form().FindMI->trigger();
    editor.form().FindnextMI->trigger();
    QCOMPARE(editor.topline(), 7);
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(script.unexpected(), 0);
}

// While the file comes in, Find next looks through the lines already in and,
// as Find does, on as the rest comes in.
void TestEditor::findNextWhileTheFileComesIn() {
    TestTree tree;
    const int count = 1'000'000;
    std::string content = numberedLines(3) + "a needle\n" + numberedLines(3) + "a needle\n";
    content += numberedLines(876'543 - 8) + "a needle\n" + numberedLines(count - 876'544, "more ");
    tree.file("f.txt", content);
    QWidget owner;
    QPointer<TEditorForm> editor = TEditorForm::open(tree.path("f.txt"), &owner);
    QVERIFY(editor && editor->loading());
    ModalScript script;
    answerFind(script, "needle");
    editor->form().FindMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(editor->topline(), 3);
    editor->form().FindnextMI->trigger();
    QCOMPARE(editor->topline(), 7);
    editor->form().FindnextMI->trigger();
    QVERIFY2(editor->loading(), "the file came in before the test could look");
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 120000);
    QTRY_COMPARE(editor->topline(), 876'543);
    editor->form().FindnextMI->trigger();
    QCOMPARE(editor->topline(), 876'543);
    QCOMPARE(caretLine(*editor), 0);
    QCOMPARE(script.unexpected(), 0);
}

// Arrow and shaft clicks, the keys and the wheel on the bar: the keys fed to
// the text are counted, and the end of the scroll sets the counter to the
// bar's position, so that the count is where the bar went, the caret's line.
void TestEditor::scrollBarMoves_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("to");
    QTest::newRow("down arrow") << 0 << "down arrow" << 1;
    QTest::newRow("up arrow") << 5 << "up arrow" << 4;
    QTest::newRow("shaft below the thumb: a page on") << 22 << "shaft below" << 42;
    QTest::newRow("shaft above the thumb: a page back") << 40 << "shaft above" << 20;
    QTest::newRow("Down on the bar") << 0 << "Down key" << 1;
    QTest::newRow("Page Down on the bar") << 22 << "Page Down key" << 42;
    QTest::newRow("a turn of the wheel: three lines") << 0 << "wheel down" << 3;
}

void TestEditor::scrollBarMoves() {
    QFETCH(int, from);
    QFETCH(QString, move);
    QFETCH(int, to);
    TestTree tree;
    tree.file("f.txt", numberedLines(120));
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    fitRows(editor, 20);
    press(editor, Qt::Key_Down, from);
    waitForTick(editor);
    QScrollBar* bar = editor.form().ScrollBarV;
    QCOMPARE(bar->value(), from);
    const auto click = [bar](QStyle::SubControl part) {
        const QPoint at = barPart(bar, part);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
    };
    if (move == "down arrow") click(QStyle::SC_ScrollBarAddLine);
    if (move == "up arrow") click(QStyle::SC_ScrollBarSubLine);
    if (move == "shaft below") click(QStyle::SC_ScrollBarAddPage);
    if (move == "shaft above") click(QStyle::SC_ScrollBarSubPage);
    if (move.endsWith(" key")) {
        bar->setFocus();
        QTest::keyClick(bar, move.startsWith("Down") ? Qt::Key_Down : Qt::Key_PageDown);
    }
    if (move == "wheel down") {
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
    }
    QCOMPARE(caretLine(editor), to);
    QCOMPARE(bar->value(), to);
    QTRY_COMPARE(editor.topline(), to);  // the end of a scroll by keys or wheel comes after it
    waitForTick(editor);
    QCOMPARE(editor.topline(), to);
    QCOMPARE(bar->value(), to);
    QCOMPARE(panel(editor, 1), QString("Line %1 of 120").arg(to));
    QCOMPARE(caretLine(editor), to);
    // The scroll is over: the arrow keys count again.
    press(editor, Qt::Key_Down);
    QCOMPARE(editor.topline(), to + 1);
}

void TestEditor::scrollBarDrag() {
    TestTree tree;
    tree.file("f.txt", numberedLines(120));
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    waitForTick(editor);
    QScrollBar* bar = editor.form().ScrollBarV;
    // What the bar does when its thumb is dragged by the mouse.
    bar->setSliderDown(true);
    bar->setSliderPosition(10);
    QCOMPARE(caretLine(editor), 10);
    QCOMPARE(editor.topline(), 20);  // the first track event's keys are counted
    bar->setSliderPosition(14);
    QCOMPARE(caretLine(editor), 14);
    QCOMPARE(editor.topline(), 14);  // during the drag they are not
    bar->setSliderDown(false);
    QCOMPARE(caretLine(editor), 14);
    QCOMPARE(editor.topline(), 14);
    // The drag is over: keys count again.
    press(editor, Qt::Key_Down);
    QCOMPARE(editor.topline(), 15);
    QCOMPARE(caretLine(editor), 15);

    // Back up to the first line from where the counter stands.
    waitForTick(editor);
    bar->setSliderDown(true);
    bar->setSliderPosition(0);
    bar->setSliderDown(false);
    QCOMPARE(caretLine(editor), 0);
    QCOMPARE(editor.topline(), 0);

    // The thumb dragged by the mouse: where it is let go, the counter, the
    // bar and the caret agree.
    waitForTick(editor);
    const QPoint thumb = barPart(bar, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(bar, thumb + QPoint(0, 60));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(0, 60));
    QVERIFY(bar->value() > 0);
    QCOMPARE(editor.topline(), bar->value());
    QCOMPARE(caretLine(editor), bar->value());
    press(editor, Qt::Key_Down);
    QCOMPARE(editor.topline(), bar->value() + 1);
}

void TestEditor::clipboard() {
    TestTree tree;
    tree.file("f.txt", "alpha beta\n");
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    Ui::EditorForm& ui = editor.form();
    QPlainTextEdit* text = ui.Editor;
    auto selectAlpha = [text] {
        QTextCursor cursor(text->document());
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    };
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText("before");
    selectAlpha();
    ui.CutPopUpMI->trigger();
    ui.DeletePopUpMI->trigger();
    ui.PastePopUpMI->trigger();
    QCOMPARE(text->toPlainText(), QString("alpha beta\n"));
    QCOMPARE(clipboard->text(), QString("before"));
    ui.CopyPopUpMI->trigger();
    QCOMPARE(clipboard->text(), QString("alpha "));

    ui.ReadOnlyMI->trigger();
    clipboard->setText("before");
    selectAlpha();
    ui.CutPopUpMI->trigger();
    QCOMPARE(text->toPlainText(), QString("beta\n"));
    QCOMPARE(clipboard->text(), QString("alpha "));
    ui.PastePopUpMI->trigger();
    QCOMPARE(text->toPlainText(), QString("alpha beta\n"));
    selectAlpha();
    clipboard->setText("kept");
    ui.DeletePopUpMI->trigger();
    QCOMPARE(text->toPlainText(), QString("beta\n"));
    QCOMPARE(clipboard->text(), QString("kept"));
}

void TestEditor::closeAsksNothingAndKeepsNothing() {
    TestTree tree;
    tree.file("f.txt", numberedLines(10));
    for (const char* close : {"CloseMI", "ClosePopUpMI"}) {
        QWidget owner;
        QPointer<TEditorForm> editor = TEditorForm::open(tree.path("f.txt"), &owner);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        ModalScript script;
        editor->form().ReadOnlyMI->trigger();
        QTest::keyClicks(editor->form().Editor, "changed");
        // Save and Save as are there and do nothing (Print: tst_print).
        for (const char* inert : {"SaveMI", "SaveAsMI", "SavePopUpMI"})
            editor->findChild<QAction*>(inert)->trigger();
        QVERIFY(editor->form().Editor->toPlainText().startsWith("changed"));
        editor->findChild<QAction*>(close)->trigger();
        QVERIFY(!editor->isVisible());
        // The window goes, and its text with it.
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(script.unexpected(), 0);
        std::ifstream in(tree.path("f.txt"), std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), numberedLines(10));
    }
}

void TestEditor::wordWrap() {
    TestTree tree;
    tree.file("f.txt", std::string(500, 'w') + '\n');
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QPlainTextEdit* text = editor.form().Editor;
    editor.form().WordWrapMI->trigger();
    QVERIFY(editor.form().WordWrapMI->isChecked());
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(text->document()->firstBlock().layout()->lineCount() > 1);
    editor.form().WordWrapMI->trigger();
    QVERIFY(!editor.form().WordWrapMI->isChecked());
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void TestEditor::popupMenu() {
    TestTree tree;
    tree.file("f.txt", "text\n");
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* menu = editor.findChild<QMenu*>("EditorPopupMenu");
    QWidget* area = editor.form().Editor->viewport();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(10, 10),
                                 area->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(area, &rightClick);
    QTRY_VERIFY(menu->isVisible());
    QStringList items;
    for (QAction* action : menu->actions()) items << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(items, QStringList({"Copy", "Cut", "Paste", "Delete", "-", "Save", "-", "Close"}));
    menu->hide();
}

void TestEditor::texts_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("notice");  // of the third status panel
    const QString replacement(QChar::ReplacementCharacter);
    const QString replaced = "Bytes not UTF-8 shown as " + replacement;
    // \xe9 opens a longer sequence that the line end cuts off, which gives one replacement
    // character. \xff and \xfe can never occur in UTF-8 and give one each.
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9\n\xff\xfe ok\n")
                               << QStringList{"caf" + replacement,
                                              replacement + replacement + " ok"}
                               << replaced;
    QTest::newRow("UTF-8 of every length")
        << QByteArray("\x41\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xa6\n")
        << QStringList{QString::fromUtf8("A\u00e9\u20ac\U0001F526")} << QString();
    QTest::newRow("a sequence cut short by the end of the file")
        << QByteArray("ab\xc3") << QStringList{"ab" + replacement} << replaced;
    QTest::newRow("no line end at the end")
        << QByteArray("one\ntwo") << QStringList{"one", "two"} << QString();
    // CR LF, a lone CR and a lone LF each end one line, so the text has three lines.
    QTest::newRow("CR LF and a lone CR")
        << QByteArray("a\r\nb\rc\n") << QStringList{"a", "b", "c"} << QString();
    // An empty file has no lines at all, while a single line end makes one empty line.
    QTest::newRow("empty") << QByteArray() << QStringList{} << QString();
    QTest::newRow("one empty line") << QByteArray("\n") << QStringList{""} << QString();
    // The first part read is 64 KiB: what straddles its end is read as one.
    const QByteArray before(65535, 'a');
    // The 65,535 a's and the CR fill the first part exactly, and the LF opens the second. Taken
    // separately they would show an extra empty line between the a's and "b".
    QTest::newRow("CR LF across the first part's end")
        << before + "\r\nb\n"
        << QStringList{QString(before), "b"} << QString();
    // Here the first part ends after \xc3, and \xa9 follows in the next. The lead byte has to be
    // kept until then, or both would be shown as replacement characters.
    QTest::newRow("UTF-8 sequence across the first part's end")
        << before + "\xc3\xa9\n"
        << QStringList{QString(before) + QChar(0xe9)} << QString();
    QTest::newRow("not UTF-8 in a later part")
        << before + "\n\xff\n"
        << QStringList{QString(before), replacement} << replaced;
}

void TestEditor::texts() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QFETCH(QString, notice);
    TestTree tree;
    tree.file("f", content.toStdString());
    TextFileLoader::Limits noBreaks;
    // Raises the length at which lines are broken, so that the rows with 65,535 characters come
    // out as one line.
    noBreaks.maxLineLength = 1 << 20;
    TEditorForm editor(tree.path("f"), nullptr, noBreaks);
    editor.show();
    QTRY_VERIFY(!editor.loading());
    waitForTick(editor);
    QCOMPARE(panel(editor, 3), notice);
    QCOMPARE(editor.lineCount(), lines.size());
    QStringList shown;
    // The document has a further empty block after a final line end, and one block even for an
    // empty file. Stopping at lineCount() leaves those out.
    for (QTextBlock block = editor.form().Editor->document()->begin();
         block.isValid() && shown.size() < editor.lineCount(); block = block.next())
        shown << block.text();
    QCOMPARE(shown, lines);
    // Adding text must not carry the caret along; it stays at the very start.
    QCOMPARE(editor.form().Editor->textCursor().position(), 0);
}

void TestEditor::limits_data() {
    QTest::addColumn<QByteArray>("content");  // "sparse" for a 16 GiB file of no disk space
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("notice");
    const qint64 mib = 1 << 20;
    // Without a line end the file is one long line, cut every 4096 characters: 1,048,576 / 4096 =
    // 256 lines. NUL is valid UTF-8, so it calls for no replacement.
    QTest::newRow("binary: NUL bytes, no line end")
        << QByteArray(mib, '\0') << 128 * mib << 2'000'000 << 256
        << "Lines over 4096 characters broken";
    // Only the first MiB of the file is taken, hence the same 256 lines. When several notices
    // apply, they are joined with a semicolon.
    QTest::newRow("16 GiB sparse file")
        << QByteArray("sparse") << mib << 2'000'000 << 256
        << "Only the first 1 MiB; Lines over 4096 characters broken";
    QTest::newRow("line limit") << QByteArray(numberedLines(1000).c_str()) << 128 * mib << 100
                                << 100 << "Only the first 100 lines";
    // Three bytes end in the middle of the two-byte character. Its first half is dropped rather
    // than shown as a replacement, and "ab" remains.
    QTest::newRow("a character split by the byte limit")
        << QByteArray("ab\xc3\xa9\n") << qint64(3) << 2'000'000 << 1 << "Only the first 3 bytes";
    // A limit that is reached but not exceeded cuts nothing off, so no notice appears.
    QTest::newRow("a file of the byte limit's size")
        << QByteArray(numberedLines(1000).c_str()) << qint64(numberedLines(1000).size())
        << 2'000'000 << 1000 << "";
}

void TestEditor::limits() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxLines);
    QFETCH(int, lines);
    QFETCH(QString, notice);
    TestTree tree;
    // The content "sparse" is a marker, not a text: it asks for a file that has the size but takes
    // no disk space. The shift is done in off_t because 16 GiB does not fit an int.
    if (content == "sparse")
        tree.sparse("f", off_t{16} << 30);
    else
        tree.file("f", content.toStdString());
    TextFileLoader::Limits limits;
    limits.maxBytes = maxBytes;
    limits.maxLines = maxLines;
    TEditorForm editor(tree.path("f"), nullptr, limits);
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.loading(), 60000);
    QCOMPARE(editor.lineCount(), lines);
    // Every byte shown is UTF-8, also where a cut falls.
    QVERIFY(!editor.form().Editor->toPlainText().contains(QChar::ReplacementCharacter));
    waitForTick(editor);
    QCOMPARE(panel(editor, 3), notice);
    QCOMPARE(panel(editor, 1), QString("Line 0 of %1").arg(lines));
}

// At the limits, one under and one over, on files of that size.
void TestEditor::limitsAtTheirEdges_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lastLineLength");
    QTest::addColumn<QString>("notice");
    const QString pastLineLimit = "Only the first 2000000 lines";
    QTest::newRow("1,999,999 lines")
        << QByteArray("a\n") << 1'999'999 << QByteArray() << 1'999'999 << 1 << QString();
    QTest::newRow("2,000,000 lines")
        << QByteArray("a\n") << 2'000'000 << QByteArray() << 2'000'000 << 1 << QString();
    QTest::newRow("2,000,000 lines, the last without its line end")
        << QByteArray("a\n") << 1'999'999 << QByteArray("b") << 2'000'000 << 1 << QString();
    QTest::newRow("2,000,001 lines")
        << QByteArray("a\n") << 2'000'001 << QByteArray() << 2'000'000 << 1 << pastLineLimit;
    QTest::newRow("2,000,000 lines and an empty one")
        << QByteArray("a\n") << 2'000'000 << QByteArray("\n") << 2'000'000 << 1 << pastLineLimit;

    const QString broken = "Lines over 4096 characters broken";
    QTest::newRow("a line of 4095 characters") << QByteArray(4095, 'x') + '\n'
                                               << 1 << QByteArray() << 1 << 4095 << QString();
    QTest::newRow("a line of 4096 characters") << QByteArray(4096, 'x') + '\n'
                                               << 1 << QByteArray() << 1 << 4096 << QString();
    QTest::newRow("a line of 4097 characters") << QByteArray(4097, 'x') + '\n'
                                               << 1 << QByteArray() << 2 << 1 << broken;

    // Lines of 4096 bytes, line end included: 32,768 make 128 MiB.
    const QByteArray line = QByteArray(4095, 'x') + '\n';
    QTest::newRow("128 MiB less one byte") << line << 32'767 << QByteArray(4094, 'x') + '\n'
                                           << 32'768 << 4094 << QString();
    QTest::newRow("128 MiB") << line << 32'768 << QByteArray() << 32'768 << 4095 << QString();
    QTest::newRow("128 MiB and one byte")
        << line << 32'768 << QByteArray("x") << 32'768 << 4095 << "Only the first 128 MiB";
}

void TestEditor::limitsAtTheirEdges() {
    QFETCH(QByteArray, line);
    QFETCH(int, count);
    QFETCH(QByteArray, tail);
    QFETCH(int, lines);
    QFETCH(int, lastLineLength);
    QFETCH(QString, notice);
    TestTree tree;
    repeatedFile(tree, "f", line.toStdString(), count, tail.toStdString());
    // Opened with the loader's default limits, which is what the expected values of the rows are
    // about.
    TEditorForm editor(tree.path("f"));
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.loading(), 120000);
    QCOMPARE(editor.lineCount(), lines);
    // QTextBlock::length() includes the block's separator, so one is taken off to get the
    // characters.
    QCOMPARE(editor.form().Editor->document()->findBlockByNumber(lines - 1).length() - 1,
             lastLineLength);
    waitForTick(editor);
    QCOMPARE(panel(editor, 3), notice);
    QCOMPARE(panel(editor, 1), QString("Line 0 of %1").arg(lines));
}

void TestEditor::largeFileComesInWhileTheWindowIsUsed() {
    TestTree tree;
    const int count = 200'000;
    tree.file("big.txt", numberedLines(count));
    QWidget owner;
    QPointer<TEditorForm> opened = TEditorForm::open(tree.path("big.txt"), &owner);
    QVERIFY(opened);
    TEditorForm& editor = *opened;
    // The first screen is there before the window shows; the rest follows.
    QVERIFY(editor.loading());
    const int first = editor.lineCount();
    QVERIFY2(first > 30 && first < count, qPrintable(QString::number(first)));
    QCOMPARE(editor.form().Editor->document()->firstBlock().text(), QString("line 0"));
    // The window answers meanwhile.
    press(editor, Qt::Key_Down, 2);
    QCOMPARE(caretLine(editor), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!editor.loading(), 60000);
    QCOMPARE(editor.lineCount(), count);
    QCOMPARE(editor.form().Editor->document()->findBlockByNumber(count - 1).text(),
             QString("line %1").arg(count - 1));
    QCOMPARE(caretLine(editor), 2);
    waitForTick(editor);
    QCOMPARE(panel(editor, 1), QString("Line 2 of %1").arg(count));
    QCOMPARE(panel(editor, 3), QString());
    // Far into the text in one move of the bar.
    QScrollBar* bar = editor.form().ScrollBarV;
    bar->setSliderDown(true);
    bar->setSliderPosition(count - 10);
    bar->setSliderDown(false);
    QCOMPARE(caretLine(editor), count - 10);
    QPlainTextEdit* text = editor.form().Editor;
    QVERIFY(text->viewport()->rect().contains(text->cursorRect()));
    press(editor, Qt::Key_End, 1, Qt::ControlModifier);
    QCOMPARE(caretLine(editor), count);  // the empty block after the last line end
    QVERIFY(text->viewport()->rect().contains(text->cursorRect()));
}

void TestEditor::closingWhileLoading() {
    TestTree tree;
    tree.file("big.txt", numberedLines(200'000));
    QWidget owner;
    QPointer<TEditorForm> editor = TEditorForm::open(tree.path("big.txt"), &owner);
    QVERIFY(editor && editor->loading());
    editor->form().CloseMI->trigger();
    QTRY_VERIFY(editor.isNull());
    // Keeps the event loop running after the window is gone, so that a late delivery to it would
    // still happen within this test.
    QTest::qWait(50);  // no part of the file arrives any more
}

// A file cut short while it comes in: the lines read stay, and the third
// panel says so as the matching-lines window does.
void TestEditor::aFileThatShrinksWhileLoading() {
    TestTree tree;
    // 32 MiB of lines of 64 bytes, cut to 8 MiB once the first screen is in:
    // more than what the loading can have read by then.
    const std::string line = std::string(63, 'x') + '\n';
    repeatedFile(tree, "f", line, 1 << 19, "");
    QWidget owner;
    QPointer<TEditorForm> editor = TEditorForm::open(tree.path("f"), &owner);
    QVERIFY(editor && editor->loading());
    QCOMPARE(::truncate(tree.path("f").c_str(), 8 << 20), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 60000);
    QCOMPARE(editor->lineCount(), (8 << 20) / 64);
    waitForTick(*editor);
    QCOMPARE(panel(*editor, 3), QString("Read error"));
}

// A file that cannot be read, said after the window is on the screen (as for
// a file slow to answer): the third panel says why, as the matching-lines
// window says it.
void TestEditor::aFailureAfterTheWindowShowsIsSaidInIt() {
    TestTree tree;
    TEditorForm editor(tree.path("gone.txt"));
    editor.show();
    QTRY_VERIFY(!editor.loading());
    QCOMPARE(editor.loadFailure(), QString("No such file or directory"));
    waitForTick(editor);
    QCOMPARE(panel(editor, 3), QString("Cannot read the file: No such file or directory"));
    QCOMPARE(editor.lineCount(), 0);
}

// Unticked while the file comes in, Read only holds until the rest is in:
// the window answers meanwhile and says so, no edit gets in, and once the
// text is whole editing begins, every change undoable. Ticked again before
// then, the text stays read-only.
void TestEditor::readOnlyUntickedWhileLoading() {
    TestTree tree;
    const int count = 200'000;
    const std::string content = numberedLines(count);
    tree.file("big.txt", content);
    for (const bool tickedAgain : {false, true}) {
        TEditorForm editor(tree.path("big.txt"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTRY_VERIFY(editor.lineCount() > 0);
        QVERIFY(editor.loading());
        QPlainTextEdit* text = editor.form().Editor;

        editor.form().ReadOnlyMI->trigger();
        QVERIFY(!editor.form().ReadOnlyMI->isChecked());
        // The event loop runs on while the rest comes in.
        QTimer timer;
        timer.setInterval(1);
        int ticksWhileLoading = 0;
        connect(&timer, &QTimer::timeout, &editor, [&] {
            if (editor.loading()) ++ticksWhileLoading;
        });
        timer.start();
        QTRY_VERIFY(ticksWhileLoading >= 2);
        QVERIFY(text->isReadOnly());
        QCOMPARE(panel(editor, 2), QString("Read only until loaded"));
        QVERIFY(panel(editor, 3).startsWith("Loading..."));
        QTest::keyClicks(text, "X");
        QCOMPARE(text->document()->firstBlock().text(), QString("line 0"));
        if (tickedAgain) {
            editor.form().ReadOnlyMI->trigger();
            QVERIFY(editor.form().ReadOnlyMI->isChecked());
            QCOMPARE(panel(editor, 2), QString("Read only"));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!editor.loading(), 60000);
        QCOMPARE(editor.lineCount(), count);
        QCOMPARE(text->isReadOnly(), tickedAgain);
        QCOMPARE(panel(editor, 2), tickedAgain ? QString("Read only") : QString("Overwrite"));
        QCOMPARE(panel(editor, 3), QString());
        QTest::keyClicks(text, "X");
        if (tickedAgain) {
            QCOMPARE(text->toPlainText(), QString::fromStdString(content));
            continue;
        }
        QCOMPARE(text->document()->firstBlock().text(), QString("Xine 0"));
        // Undo goes back over the first edit, and not into the file's text.
        for (int i = 0; i < 3; ++i) QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), QString::fromStdString(content));
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(text->document()->firstBlock().text(), QString("Xine 0"));
        QCOMPARE(editor.lineCount(), count);
    }
}

// In Overwrite mode one key is one undo step, as in Insert mode: each
// Ctrl+Z gives back the text as it was before the last key.
void TestEditor::overwriteUndoesOneKeyAtATime_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("from");  // the caret, or the start of the selection
    QTest::addColumn<int>("to");    // the end of the selection
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::newRow("one key") << "abcdef" << 0 << 0 << "X"
                             << "Xbcdef";
    QTest::newRow("several keys") << "abcdef" << 1 << 1 << "XYZ"
                                  << "aXYZef";
    QTest::newRow("at the line end") << "abc\ndef" << 2 << 2 << "XYZ"
                                     << "abXYZ\ndef";
    QTest::newRow("over multi-byte characters") << "a\u00e9\U0001F600b" << 1 << 1 << "XY"
                                                << "aXYb";
    QTest::newRow("with a selection") << "abcdef" << 1 << 3 << "XY"
                                      << "aXYef";
}

void TestEditor::overwriteUndoesOneKeyAtATime() {
    QFETCH(QString, content);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    TEditorForm editor(tree.path("f.txt"));
    showLoaded(editor);
    QPlainTextEdit* text = editor.form().Editor;
    editor.form().ReadOnlyMI->trigger();
    QVERIFY(text->overwriteMode());
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QStringList seen = {content};
    for (const QChar key : keys) {
        QTest::keyClicks(text, QString(key));
        seen << text->toPlainText();
    }
    QCOMPARE(seen.last(), typed);
    for (qsizetype i = seen.size() - 2; i >= 0; --i) {
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), seen[i]);
    }
}

// A line is broken after 4096 characters, whatever UTF-16 makes of them, and
// the engine's line counter puts each character on the line the editor does.
void TestEditor::longLinesBreakAfterCharacters_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QList<int>>("lines");  // characters of each line
    const QString emoji = QStringLiteral("\U0001F600");
    const QString mixed = QStringLiteral("\u00e9\U0001F600");
    QTest::newRow("2,049 emoji") << emoji.repeated(2049) << QList<int>{2049};
    QTest::newRow("4,096 characters, BMP and astral") << mixed.repeated(2048) << QList<int>{4096};
    QTest::newRow("4,097 characters, BMP and astral")
        << mixed.repeated(2048) + "a" << QList<int>{4096, 1};
    QTest::newRow("4,097 characters, an emoji last")
        << QString(4094, 'a') + emoji + "bc" << QList<int>{4096, 1};
    QTest::newRow("a pair across the 4,096th code unit")
        << QString(4095, 'a') + emoji + "b" << QList<int>{4096, 1};
    QTest::newRow("8,193 emoji") << emoji.repeated(8193) << QList<int>{4096, 4096, 1};
}

void TestEditor::longLinesBreakAfterCharacters() {
    QFETCH(QString, content);
    QFETCH(QList<int>, lines);
    TestTree tree;
    const QByteArray bytes = content.toUtf8();
    tree.file("f.txt", bytes.toStdString());
    TEditorForm editor(tree.path("f.txt"));
    QTRY_VERIFY(!editor.loading());
    QList<int> shown;
    for (QTextBlock block = editor.form().Editor->document()->begin(); block.isValid();
         block = block.next())
        shown << static_cast<int>(block.text().toUcs4().size());
    QCOMPARE(shown, lines);

    // The counter, fed up to the first and the last character of each line.
    EditorLineCounter counter(4096, 2'000'000);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::size_t fed = 0;
    std::size_t offset = 0;
    const auto lineAt = [&](std::size_t at) {
        fed = counter.feed(data, fed, at, 0, false);
        return counter.lineOfNext();
    };
    int number = 0;
    for (QTextBlock block = editor.form().Editor->document()->begin(); block.isValid();
         block = block.next(), ++number) {
        const QString line = block.text();
        const qsizetype lastChar = line.size() - (line.back().isLowSurrogate() ? 2 : 1);
        QCOMPARE(lineAt(offset), number);
        QCOMPARE(lineAt(offset + static_cast<std::size_t>(line.left(lastChar).toUtf8().size())),
                 number);
        offset += static_cast<std::size_t>(line.toUtf8().size());
    }
    QCOMPARE(offset, static_cast<std::size_t>(bytes.size()));
}

// Opened at a line, the caret goes to its start as soon as the line has come
// in, in view, and the status line counts from it; a user who moved on
// before then stays where they are.
void TestEditor::openedAtALine() {
    TestTree tree;
    const int count = 200'000;
    tree.file("big.txt", numberedLines(count));
    QWidget owner;
    // Checks caret, column, counter, view and panel together. The panel is compared by its
    // beginning because the total is still growing while the file loads.
    const auto check = [&](TEditorForm& editor, int line) {
        QCOMPARE(caretLine(editor), line);
        QCOMPARE(editor.form().Editor->textCursor().positionInBlock(), 0);
        QCOMPARE(editor.topline(), line);
        QPlainTextEdit* text = editor.form().Editor;
        QVERIFY(text->viewport()->rect().contains(text->cursorRect()));
        QVERIFY(panel(editor, 1).startsWith(QString("Line %1 of ").arg(line)));
    };
    // In the first part: at once.
    QPointer<TEditorForm> near = TEditorForm::open(tree.path("big.txt"), &owner, {}, 30);
    QVERIFY(near && near->loading());
    check(*near, 30);
    near->close();

    QPointer<TEditorForm> far = TEditorForm::open(tree.path("big.txt"), &owner, {}, 150'000);
    QVERIFY(far && far->loading());
    QCOMPARE(caretLine(*far), 0);
    QTRY_COMPARE_WITH_TIMEOUT(caretLine(*far), 150'000, 60000);
    check(*far, 150'000);
    QTRY_VERIFY_WITH_TIMEOUT(!far->loading(), 60000);
    waitForTick(*far);
    QCOMPARE(panel(*far, 1), QString("Line 150000 of %1").arg(count));
    // Keys count on from the line the window was opened at: 150,000 + 2.
    press(*far, Qt::Key_Down, 2);
    waitForTick(*far);
    QCOMPARE(panel(*far, 1), QString("Line 150002 of %1").arg(count));
    QCOMPARE(caretLine(*far), 150'002);
    far->close();

    QPointer<TEditorForm> moved = TEditorForm::open(tree.path("big.txt"), &owner, {}, 150'000);
    // One key before the wanted line has come in is enough to drop the jump; the caret and the
    // counter stay at 1 when the load ends.
    press(*moved, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(!moved->loading(), 60000);
    waitForTick(*moved);
    QCOMPARE(caretLine(*moved), 1);
    QCOMPARE(panel(*moved, 1), QString("Line 1 of %1").arg(count));
    moved->close();
}

void TestEditor::emptyWindow() {
    // The start-up window: nothing selected, nothing loaded.
    TEditorForm editor;
    QCOMPARE(editor.windowTitle(), QString("Ferrit editor"));
    QVERIFY(editor.loadFailure().isEmpty());
    QCOMPARE(editor.lineCount(), 0);
    QVERIFY(editor.form().Editor->isReadOnly());
    editor.show();
    // The timer runs without a file too, and the panel shows a count of 0 instead of staying
    // blank.
    waitForTick(editor);
    QCOMPARE(panel(editor, 1), QString("Line 0 of 0"));
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
