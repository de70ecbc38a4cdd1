// Printing to a PDF file through the real print dialog: the editor's text
// with its header, page numbers and wrapped lines; the result list with its
// columns and header; a long list while the window keeps answering; and
// Cancel, in the dialog and while printing. tst_print_xvfb gives the dialog
// real keys.

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ModalScript.h"
#include "PrintRun.h"
#include "PrintedPdf.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TEditorForm.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// The longest time between two ticks of a timer that asks for one every
// few milliseconds: how long the window kept its events waiting.
class EventGap : public QObject {
public:
    EventGap() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Chooses `pdf` in the print dialog that `print` brings up and presses
// Print (or Cancel). The script ends with the dialog: the progress dialog
// that follows is modal too, and is the print's own.
void choosePdf(QAction* print, const QString& pdf, bool accept = true) {
    ModalScript script;
    script.then([&](QWidget* dialog) { printedpdf::answer(dialog, pdf, accept); });
    print->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(script.unexpected(), 0);
}

// ... and waits until the print has ended.
void printTo(QWidget* window, QAction* print, const QString& pdf) {
    choosePdf(print, pdf);
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<PrintRun*>(), 300000);
}

// The lines of a page that hold text, ligatures (a font's "fi") undone.
QStringList linesOf(const QString& page) {
    QStringList lines;
    for (const QString& line : page.normalized(QString::NormalizationForm_KC).split(u'\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

}  // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void editorPrintsItsTextUnderAHeader();
    void listPrintsItsRowsAsShown_data();
    void listPrintsItsRowsAsShown();
    void longListKeepsTheWindowAnswering();
    void listPrintsWhatItTook();
    void cancelInTheDialogPrintsNothing();
    void cancelWhilePrintingLeavesNoFile();
    void closingTheEditorWhilePrintingLeavesNoFile();

private:
    QTemporaryDir m_out;
};

void TestPrint::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_out.isValid());
}

void TestPrint::editorPrintsItsTextUnderAHeader() {
    TestTree tree;
    QString words;
    for (int i = 0; i < 200; ++i) words += QStringLiteral("w%1 ").arg(i, 3, 10, QChar(u'0'));
    const QString cyrillic = QStringLiteral("Съешь же ещё этих мягких французских булок");
    const QString greek = QStringLiteral("Ξεσκεπάζω την ψυχοφθόρα βδελυγμία");
    QString text;
    for (int i = 0; i < 150; ++i) {
        if (i == 5)
            text += words.trimmed() + u'\n';
        else if (i == 6)
            text += cyrillic + u'\n';
        else if (i == 7)
            text += greek + u'\n';
        else
            text += QStringLiteral("line %1\n").arg(i);
    }
    tree.file("text.txt", text.toStdString());
    const QString path = QString::fromStdString(tree.path("text.txt"));

    QPointer<TEditorForm> editor = TEditorForm::open(tree.path("text.txt"), nullptr);
    QVERIFY(editor);
    QTRY_VERIFY(!editor->loading());
    const QString pdf = m_out.filePath("editor.pdf");
    printTo(editor, editor->form().PrintMI, pdf);

    const QStringList pages = printedpdf::pages(pdf);
    const int count = printedpdf::pageCount(pdf);
    QVERIFY2(count >= 3, qPrintable(QString::number(count)));
    QCOMPARE(pages.size(), count);
    QString body;
    for (int page = 0; page < count; ++page) {
        const QStringList lines = linesOf(pages[page]);
        QVERIFY(!lines.isEmpty());
        // The header: the path, and the page's number of all, on its first row.
        QVERIFY2(lines[0].startsWith(path), qPrintable(lines[0]));
        QVERIFY2(lines[0].endsWith(QStringLiteral("page %1 of %2").arg(page + 1).arg(count)),
                 qPrintable(lines[0]));
        body += lines.mid(1).join(u'\n') + u'\n';
    }
    const QStringList lines = body.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QString("line 0"));
    QCOMPARE(lines.last(), QString("line 149"));
    QVERIFY(lines.contains(cyrillic));
    QVERIFY(lines.contains(greek));
    // The long line wrapped at its words, none lost or cut.
    const int first = lines.indexOf(QRegularExpression("^w000 .*"));
    QVERIFY(first >= 0);
    QString wrapped;
    int rows = 0;
    for (int i = first; !lines[i].startsWith(u'С'); ++i, ++rows) wrapped += lines[i] + u' ';
    QVERIFY2(rows > 1, qPrintable(QString::number(rows)));
    QCOMPARE(wrapped.simplified(), words.simplified());
    // In the window's font.
    const QString family = QFontInfo(editor->form().Editor->font()).family().remove(u' ');
    QVERIFY2(printedpdf::fonts(pdf).remove(u' ').contains(family),
             qPrintable(printedpdf::fonts(pdf)));
    // The text stays as it was: nothing is written back.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), text);
    delete editor;
}

void TestPrint::listPrintsItsRowsAsShown_data() {
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("size");
    QTest::newRow("paths alone") << false << false;
    QTest::newRow("date and size") << true << true;
    QTest::newRow("size alone") << false << true;
}

void TestPrint::listPrintsItsRowsAsShown() {
    QFETCH(bool, date);
    QFETCH(bool, size);
    TestTree tree;
    tree.file("a.txt", "needle" + std::string(12339, 'a'));
    tree.file("b.txt", "needle");
    tree.file("c.txt", "hay");
    tree.stamp("a.txt", 2024, 3, 5, 14, 7, 9);
    tree.stamp("b.txt", 2023, 12, 31, 23, 59, 58);
    TSearchForm form({tree.path("*.txt"), "needle"});
    Ui::SearchForm& ui = form.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (date) ui.ShowDateMI->trigger();
    if (size) ui.ShowSizeMI->trigger();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 2);
    const QString summary = ui.ResultLabel->text();
    QVERIFY(summary.startsWith("2 matches found."));

    // A file of its own: the dialog would ask before writing over one.
    const QString pdf = m_out.filePath(QString("list %1.pdf").arg(QTest::currentDataTag()));
    printTo(&form, form.findChild<QAction*>("PrintListMI"), pdf);
    const QStringList pages = printedpdf::pages(pdf);
    QCOMPARE(pages.size(), 1);
    const QStringList lines = linesOf(pages[0]);
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines[0].startsWith("File: " + QString::fromStdString(tree.path("*.txt"))),
             qPrintable(lines[0]));
    QVERIFY(lines[0].endsWith("page 1 of 1"));
    QCOMPARE(lines[1], QString("Text: needle"));
    QCOMPARE(lines[2], summary);
    // Each row: the path, then the columns ticked, apart from it and each other.
    const QString a = QString::fromStdString(tree.path("a.txt"));
    const QString b = QString::fromStdString(tree.path("b.txt"));
    QStringList expected = {a, b};
    if (date) {
        expected[0] += "  3/5/2024 2:07:09 PM";
        expected[1] += "  12/31/2023 11:59:58 PM";
    }
    if (size) {
        expected[0] += "  12,345 (12.1 KiB)";
        expected[1] += "  6 bytes";
    }
    for (int row = 0; row < 2; ++row)
        QCOMPARE(lines[3 + row].split(QRegularExpression(" {2,}")).join("  "), expected[row]);
}

void TestPrint::longListKeepsTheWindowAnswering() {
    TSearchForm form({});
    constexpr int Rows = 100'000;
    for (int row = 0; row < Rows; ++row)
        form.results().append(QStringLiteral("/nowhere/folder/file%1.txt")
                                  .arg(row, 6, 10, QChar(u'0'))
                                  .toStdString());
    form.results().flush();
    form.form().ShowSizeMI->trigger();  // the columns' values fetched too
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QString pdf = m_out.filePath("long.pdf");
    std::optional<EventGap> gap;
    choosePdf(form.findChild<QAction*>("PrintListMI"), pdf);
    gap.emplace();
    QTRY_VERIFY_WITH_TIMEOUT(!form.findChild<PrintRun*>(), 300000);
    // Generous: the benchmark holds the tighter bound.
    QVERIFY2(gap->longestMs() < 1000, qPrintable(QString::number(gap->longestMs())));
    const QStringList pages = printedpdf::pages(pdf);
    QVERIFY(pages.size() > 100);
    QCOMPARE(linesOf(pages.first()).at(2), QString("/nowhere/folder/file000000.txt"));
    QCOMPARE(linesOf(pages.last()).last(), QString("/nowhere/folder/file099999.txt"));
}

// A new search clears the list while the rows are being taken or printed:
// the print goes on with the rows it took.
void TestPrint::listPrintsWhatItTook() {
    TSearchForm form({});
    for (int row = 0; row < 20'000; ++row)
        form.results().append("/nowhere/taken" + std::to_string(row));
    form.results().flush();
    form.form().ShowDateMI->trigger();
    form.show();
    const QString pdf = m_out.filePath("taken.pdf");
    choosePdf(form.findChild<QAction*>("PrintListMI"), pdf);
    form.results().clear();
    form.results().append("/nowhere/later");
    form.results().flush();
    QTRY_VERIFY_WITH_TIMEOUT(!form.findChild<PrintRun*>(), 300000);
    const QStringList pages = printedpdf::pages(pdf);
    QVERIFY(!pages.isEmpty());
    QCOMPARE(linesOf(pages.first()).at(2), QString("/nowhere/taken0"));
    QCOMPARE(linesOf(pages.last()).last(), QString("/nowhere/taken19999"));
}

void TestPrint::cancelInTheDialogPrintsNothing() {
    TSearchForm form({});
    form.results().append("/nowhere/a.txt");
    form.results().flush();
    const QString pdf = m_out.filePath("cancelled-in-dialog.pdf");
    choosePdf(form.findChild<QAction*>("PrintListMI"), pdf, false);
    QVERIFY(!form.findChild<PrintRun*>());
    QTest::qWait(100);
    QVERIFY(!QFile::exists(pdf));
}

void TestPrint::cancelWhilePrintingLeavesNoFile() {
    TSearchForm form({});
    for (int row = 0; row < 200'000; ++row)
        form.results().append("/nowhere/file" + std::to_string(row));
    form.results().flush();
    form.show();
    const QString pdf = m_out.filePath("cancelled.pdf");
    choosePdf(form.findChild<QAction*>("PrintListMI"), pdf);
    QPointer<QProgressDialog> progress = form.findChild<QProgressDialog*>("PrintProgress");
    QVERIFY(progress);
    QTRY_VERIFY(progress->isVisible());
    // Cancelled once the pages are being written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf), 60000);
    QVERIFY(form.findChild<PrintRun*>());
    progress->findChild<QPushButton*>()->click();
    QTRY_VERIFY(!form.findChild<PrintRun*>());
    QTRY_VERIFY(!progress);
    QVERIFY(!QFile::exists(pdf));
    // The window prints again after a cancel.
    form.results().clear();
    form.results().append("/nowhere/again");
    form.results().flush();
    printTo(&form, form.findChild<QAction*>("PrintListMI"), pdf);
    QCOMPARE(linesOf(printedpdf::pages(pdf).value(0)).last(), QString("/nowhere/again"));
}

void TestPrint::closingTheEditorWhilePrintingLeavesNoFile() {
    TestTree tree;
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += "line " + std::to_string(i) + '\n';
    tree.file("long.txt", text);
    QPointer<TEditorForm> editor = TEditorForm::open(tree.path("long.txt"), nullptr);
    QVERIFY(editor);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 60000);
    const QString pdf = m_out.filePath("closed.pdf");
    choosePdf(editor->form().PrintMI, pdf);
    QPointer<PrintRun> run = editor->findChild<PrintRun*>();
    QVERIFY(run);
    // Closed once the pages are being written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf), 60000);
    QVERIFY(run);     // still printing
    editor->close();  // the window goes with its text
    QTRY_VERIFY(!editor);
    QVERIFY(!run);
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
