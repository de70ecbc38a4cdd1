// Where the text was found: the first line of a found file that holds a
// content search's text, read as the scan reads, and the result list's
// tooltip that shows it under the path.

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "FileField.h"
#include "FileReader.h"
#include "MatchLineFinder.h"
#include "MatchingLines.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "ShownTip.h"
#include "SlowReads.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

constexpr std::size_t MiB = 1024 * 1024;
const QString Cut(QChar(0x2026));

// Writes `bytes` at `offset` of an existing file.
void writeAt(const std::string& path, std::int64_t offset, const QByteArray& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(offset);
    out.write(bytes.constData(), bytes.size());
    QVERIFY(out.good());
}

// The window after a search of `mask` in `tree` for `text`.
struct Searched {
    Searched(const TestTree& tree, const std::string& mask, const QString& text, bool ignoreCase)
        : form({tree.path(mask)}) {
        form.form().TextComboBox->setEditText(text);
        form.form().IgnoreCaseCheckBox->setChecked(ignoreCase);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    }
    ResultListBox* list() { return form.form().ListBox; }
    QString path(int row) { return form.results().text(row); }
    TSearchForm form;
};

// The number the matching-lines window gives the first line of `path` that
// holds `text` (as compared); -1 when it lists none.
std::int64_t windowsNumber(const std::string& path, const std::string& text, bool fold) {
    struct First : MatchingLinesReceiver {
        std::int64_t number = -1;
        void receive(MatchingLine&& line) override {
            if (number < 0) number = line.number;
        }
        bool blockRead() override { return false; }
    } first;
    MatchingLinesReader(text, fold).read(path, first);
    return first.number;
}

QPoint onRow(ResultListBox* list, int row) {
    return QPoint(20, row * list->rowHeight() + list->rowHeight() / 2);
}

// The pointer rests on `row`: the toolkit asks for its tip.
void hover(ResultListBox* list, int row) {
    const QPoint at = onRow(list, row);
    QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &tip);
}

}  // namespace

class TestMatchLine : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QToolTip::hideText(); }
    void firstLineThatHoldsTheText_data();
    void firstLineThatHoldsTheText();
    void numberedAsTheMatchingLinesWindowNumbers_data();
    void numberedAsTheMatchingLinesWindowNumbers();
    void tipShowsPathAndLineAsPlainText();
    void matchInALaterBlockOfALargeFile_data();
    void matchInALaterBlockOfALargeFile();
    void stopEndsTheLookUpBetweenBlocks();
    void tipShowsWhereTheTextWasFound_data();
    void tipShowsWhereTheTextWasFound();
    void tipOfAFileDeletedAfterTheSearchIsThePath();
    void tipIsDroppedWhenThePointerMovesOn();

private:
    // The row's file: the tip's line at each block size is the row's (none
    // where its number is -1); with `window`, the matching-lines window
    // gives the line that number too.
    void tipLineAtBlockSizes(std::initializer_list<std::size_t> blocks, bool window);
};

void TestMatchLine::firstLineThatHoldsTheText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");  // as typed in the Text field
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("number");  // -1: nothing found
    QTest::addColumn<QString>("line");

    const QByteArray betas = "alpha\nBeta gamma\nbeta\n";
    QTest::newRow("letter case significant")
        << betas << QByteArray("beta") << false << 2 << QString("beta");
    QTest::newRow("a-z folded: another case earlier")
        << betas << QByteArray("beta") << true << 1 << QString("Beta gamma");
    QTest::newRow("on the first line") << QByteArray("needle\nneedle\n") << QByteArray("needle")
                                       << false << 0 << QString("needle");
    QTest::newRow("empty lines counted")
        << QByteArray("\n\n\nx needle") << QByteArray("needle") << false << 3 << "x needle";
    QTest::newRow("CR LF line ends") << QByteArray("one\r\ntwo needle\r\nthree\r\n")
                                     << QByteArray("needle") << false << 1 << "two needle";
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("x\nbad \xff needle \xc3\n") << QByteArray("needle") << false << 1
        << QString("bad \ufffd needle \ufffd");
    QTest::newRow("long line cut on both sides")
        << QByteArray(500, 'a') + "needle" + QByteArray(500, 'b') + "\n"
        << QByteArray("needle") << false << 0
        << Cut + QString(57, 'a') + "needle" + QString(57, 'b') + Cut;
    QTest::newRow("long line, the text near its start")
        << "xy needle " + QByteArray(300, 'b') << QByteArray("needle") << false << 0
        << "xy needle " + QString(110, 'b') + Cut;
    QTest::newRow("characters counted, not bytes")
        << QByteArray("z\n") + QByteArray("\xc3\xa9").repeated(300) + "needle\n"
        << QByteArray("needle") << false << 1 << Cut + QString(114, QChar(0xe9)) + "needle";
    QTest::newRow("not found any more")
        << QByteArray("nothing here\n") << QByteArray("needle") << false << -1 << QString();
}

// At the scan's block size, and at sizes that put the text and the newlines
// across block boundaries.
void TestMatchLine::firstLineThatHoldsTheText() {
    tipLineAtBlockSizes({1, 2, 7, SearchEngine::DefaultBlockSize}, false);
}

void TestMatchLine::numberedAsTheMatchingLinesWindowNumbers_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("line");

    QTest::newRow("another case earlier, folded")
        << QByteArray("x\nHELLO caps\nhello lower\n") << QByteArray("hello") << true << 1
        << QString("HELLO caps");
    QTest::newRow("first line") << QByteArray("hello\n") << QByteArray("hello") << false << 0
                                << QString("hello");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc hello\r\n") << QByteArray("hello") << false
                           << 2 << QString("c hello");
    QTest::newRow("lone CR") << QByteArray("a\rb\rc hello\rd") << QByteArray("hello") << false << 2
                             << QString("c hello");
    QTest::newRow("CR LF, then an empty line")
        << QByteArray("a\r\n\nhello") << QByteArray("hello") << false << 2 << QString("hello");
    QTest::newRow("U+2029") << QByteArray("a\u2029b hello\u2029c") << QByteArray("hello") << false
                            << 1 << QString("b hello");
    QTest::newRow("U+FDD0") << QByteArray("a\ufdd0b hello\ufdd1c") << QByteArray("hello") << false
                            << 1 << QString("b hello");
    QTest::newRow("long line broken at 4096 characters")
        << "x\n" + QByteArray(4096 * 2 + 10, 'a') + "hello\n"
        << QByteArray("hello") << false << 3 << Cut + QString(115, 'a') + "hello";
    QTest::newRow("long line of two-unit characters")
        << QByteArray("\xf0\x9f\x98\x80").repeated(4096) + "hello" << QByteArray("hello") << false
        << 1 << Cut + QString::fromUtf8("\xf0\x9f\x98\x80").repeated(57) + "hello";
    // Dropped, the mark takes no room of the first line.
    QTest::newRow("byte-order mark at the start")
        << "\xef\xbb\xbf" + QByteArray(4095, 'a') + "hello" << QByteArray("hello") << false << 0
        << Cut + QString(115, 'a') + "hello";
}

// Wherever the line is numbered, the tip's number is the one the
// matching-lines window gives the line, also at block sizes that cut the
// text, a CR LF and a character across a block boundary.
void TestMatchLine::numberedAsTheMatchingLinesWindowNumbers() {
    tipLineAtBlockSizes({1, 2, 3, 4097, SearchEngine::DefaultBlockSize}, true);
}

void TestMatchLine::tipLineAtBlockSizes(std::initializer_list<std::size_t> blocks, bool window) {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    QFETCH(bool, ignoreCase);
    QFETCH(int, number);
    QFETCH(QString, line);
    TestTree tree;
    tree.file("f.txt", content.toStdString());
    const std::string compared =
        ignoreCase ? foldAsciiUpper(text.toStdString()) : text.toStdString();
    if (window) QCOMPARE(windowsNumber(tree.path("f.txt"), compared, ignoreCase), number);
    for (const std::size_t block : blocks) {
        const std::optional<MatchLine> found =
            MatchLineFinder(compared, ignoreCase, block).find(tree.path("f.txt"));
        QVERIFY2(found.has_value() == (number >= 0), qPrintable(QString::number(block)));
        if (!found) continue;
        QCOMPARE(found->number, number);
        QCOMPARE(found->text, line);
    }
}

// A file name and a line that look like markup show as they are, the line
// under the path.
void TestMatchLine::tipShowsPathAndLineAsPlainText() {
    TestTree tree;
    const std::string name = "<b>bold & <i>it.txt";
    tree.file(name, "one\n<i>needle</i> &amp; more\n");
    Searched searched(tree, "*.txt", "needle", false);
    ResultListBox* list = searched.list();
    QCOMPARE(list->rowCount(), 1);
    const QString path = QString::fromStdString(tree.path(name));
    QCOMPARE(searched.path(0), path);
    hover(list, 0);
    QCOMPARE(shownTip(), path);
    QTRY_COMPARE(shownTip(), path + "\nline 1: <i>needle</i> &amp; more");
}

void TestMatchLine::matchInALaterBlockOfALargeFile_data() {
    QTest::addColumn<qint64>("at");  // where the line with the text is written
    QTest::addColumn<qint64>("block");
    const qint64 mib8 = 8 * MiB;
    QTest::newRow("second 8 MiB, the scan's blocks")
        << mib8 + 4096 << qint64(SearchEngine::DefaultBlockSize);
    QTest::newRow("second 8 MiB block") << mib8 + 4096 << mib8;
    QTest::newRow("across the first 8 MiB boundary") << mib8 - 7 << mib8;
}

// Holes read as zeros: the file holds no newline but the three written.
void TestMatchLine::matchInALaterBlockOfALargeFile() {
    QFETCH(qint64, at);
    QFETCH(qint64, block);
    TestTree tree;
    tree.sparse("large.dat", 16 * MiB + 100);
    writeAt(tree.path("large.dat"), 0, "head\n");
    writeAt(tree.path("large.dat"), at, "\nthe NEEDLE line\n");
    const std::optional<MatchLine> found =
        MatchLineFinder("NEEDLE", false, static_cast<std::size_t>(block))
            .find(tree.path("large.dat"));
    QVERIFY(found);
    // "head", then the zeros, which the editor breaks into lines of 4096.
    QCOMPARE(found->number, windowsNumber(tree.path("large.dat"), "NEEDLE", false));
    QCOMPARE(found->number, (at - 5 + 4095) / 4096 + 1);
    QCOMPARE(found->text, QString("the NEEDLE line"));
}

void TestMatchLine::stopEndsTheLookUpBetweenBlocks() {
    TestTree tree;
    tree.file("f.txt", std::string(100, 'x') + "\nneedle\n");
    int asked = 0;
    const auto stop = [&asked] { return ++asked > 0; };
    QVERIFY(!MatchLineFinder("needle", false, 64).find(tree.path("f.txt"), stop));
    QCOMPARE(asked, 1);
    // In the first block the text is found before any stop is asked.
    asked = 0;
    QVERIFY(MatchLineFinder("needle", false, 4096).find(tree.path("f.txt"), stop));
    QCOMPARE(asked, 0);
}

void TestMatchLine::tipShowsWhereTheTextWasFound_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("where");  // under the path; empty: the path alone
    QTest::newRow("letter case significant") << "beta" << false << "line 2: beta";
    QTest::newRow("a-z folded") << "beta" << true << "line 1: Beta gamma";
    QTest::newRow("names only") << "" << true << "";
}

void TestMatchLine::tipShowsWhereTheTextWasFound() {
    QFETCH(QString, text);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, where);
    TestTree tree;
    tree.file("a.txt", "alpha\nBeta gamma\nbeta\n");
    Searched searched(tree, "*.txt", text, ignoreCase);
    ResultListBox* list = searched.list();
    QCOMPARE(list->rowCount(), 1);
    hover(list, 0);
    QCOMPARE(shownTip(), searched.path(0));  // at once, the line to come
    if (where.isEmpty()) {
        QTest::qWait(200);
        QCOMPARE(shownTip(), searched.path(0));
    } else {
        QTRY_COMPARE(shownTip(), searched.path(0) + "\n" + where);
    }
    // Asked again on the same line, the tip stays as it is.
    hover(list, 0);
    QCOMPARE(shownTip(), searched.path(0) + (where.isEmpty() ? "" : "\n" + where));
}

void TestMatchLine::tipOfAFileDeletedAfterTheSearchIsThePath() {
    TestTree tree;
    tree.file("a.txt", "one\ntwo needle\n");
    Searched searched(tree, "*.txt", "needle", false);
    QCOMPARE(searched.list()->rowCount(), 1);
    QVERIFY(::unlink(tree.path("a.txt").c_str()) == 0);
    hover(searched.list(), 0);
    QTest::qWait(200);
    QCOMPARE(shownTip(), searched.path(0));
}

// A look-up of a large file, slowed down, is in progress when the pointer
// moves to another line, or out of the list: it reads no further, and its
// line never shows.
void TestMatchLine::tipIsDroppedWhenThePointerMovesOn() {
    TestTree tree;
    tree.sparse("big.dat", 64 * MiB);
    writeAt(tree.path("big.dat"), 64 * MiB - 20, "\nbig needle\n");
    tree.file("small.dat", "small needle\n");
    Searched searched(tree, "*.dat", "needle", false);
    ResultListBox* list = searched.list();
    QCOMPARE(list->rowCount(), 2);
    const SlowReads slow("big.dat", std::chrono::milliseconds(50));

    hover(list, 0);
    QTRY_VERIFY(slow.reads() >= 2);
    hover(list, 1);
    QTRY_COMPARE(shownTip(), searched.path(1) + "\nline 0: small needle");
    int reads = slow.reads();
    QTest::qWait(300);
    QVERIFY2(slow.reads() <= reads + 1, qPrintable(QString::number(slow.reads() - reads)));
    QCOMPARE(shownTip(), searched.path(1) + "\nline 0: small needle");

    // The pointer leaves the list.
    hover(list, 0);
    QTRY_VERIFY(slow.reads() >= reads + 3);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->viewport(), &leave);
    reads = slow.reads();
    QTest::qWait(300);
    QVERIFY2(slow.reads() <= reads + 1, qPrintable(QString::number(slow.reads() - reads)));
}

QTEST_MAIN(TestMatchLine)
#include "tst_matchline.moc"
