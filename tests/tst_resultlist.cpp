// The result list as it is painted: mirrored in a right-to-left layout,
// lines far longer than the list is wide, and the date and size columns of
// Options > Show file date/time and Show file size.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <functional>

#include "DragGesture.h"
#include "DrawnText.h"
#include "ResultColumns.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "ShownTip.h"
#include "TEditorForm.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// The smallest rectangle within `area` of `image` holding every pixel other
// than `background`; empty when there is none.
QRect inkBounds(const QImage& image, const QRect& area, QRgb background) {
    QRect ink;
    const QRect within = area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

QRect rowRect(const ResultListBox* list, int row) {
    const int top = (row - list->verticalScrollBar()->value()) * list->rowHeight();
    return QRect(0, top, list->viewport()->width(), list->rowHeight());
}

QImage viewportImage(ResultListBox* list) { return list->viewport()->grab().toImage(); }

QRgb listBackground(const ResultListBox* list) {
    return list->palette().color(QPalette::Base).rgb();
}

// Pixels between the text and the edge it begins at.
int leadingGap(const ResultListBox* list, const QRect& ink) {
    return list->layoutDirection() == Qt::RightToLeft ? list->viewport()->width() - 1 - ink.right()
                                                      : ink.left();
}

void show(TSearchForm& form, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) form.results().append(line);
    form.results().flush();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

// A path of `levels` directories of 200-byte names and a file.
std::string deepPath(int levels) {
    std::string path = "/";
    for (int level = 0; level < levels; ++level) {
        std::string name = "level" + std::to_string(level);
        name.resize(200, 'a' + level % 26);
        path += name + '/';
    }
    return path + "hit.txt";
}

// The runs drawn on `row`, ordered from left to right.
std::vector<DrawnRun> runsOnRow(const std::vector<DrawnRun>& runs, const QRect& row) {
    std::vector<DrawnRun> on;
    for (const DrawnRun& run : runs)
        if (row.contains(QPoint(row.center().x(), static_cast<int>(run.box.center().y()))))
            on.push_back(run);
    std::sort(on.begin(), on.end(),
              [](const DrawnRun& a, const DrawnRun& b) { return a.box.left() < b.box.left(); });
    return on;
}

// Sets a file's last-write time as a user does, in local time.
void touch(const std::string& path, const QString& when, bool link = false) {
    QStringList arguments = {"-d", when};
    if (link) arguments << "-h";
    QCOMPARE(QProcess::execute("touch", arguments << QString::fromStdString(path)), 0);
}

// The texts drawn on `row`, from left to right, joined by "|".
QString drawnOnRow(ResultListBox* list, int row) {
    QStringList texts;
    for (const DrawnRun& run : runsOnRow(drawnText(list->viewport()), rowRect(list, row)))
        texts << run.text;
    return texts.join(u'|');
}

// What a screen reader is given of `row`: its name, then its description,
// then the name of each of its children, "|" between them.
QString spoken(ResultListBox* list, int row) {
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(list)->child(row);
    QStringList parts = {line->text(QAccessible::Name), line->text(QAccessible::Description)};
    for (int i = 0; i < line->childCount(); ++i) {
        QAccessibleInterface* column = line->child(i);
        if (column->parent() != line || line->indexOfChild(column) != i) return "(misplaced)";
        parts << column->text(QAccessible::Name);
    }
    return parts.join(u'|');
}

// Calls `during` with the dispatch's number at each dispatch of events.
void onEachDispatch(QObject* owner, std::function<void(int)> during) {
    auto* timer = new QTimer(owner);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, owner, [during, n = 0]() mutable { during(++n); });
    timer->start();
}

}  // namespace

class TestResultList : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    void linesLookAsInTheToolkitsList_data();
    void linesLookAsInTheToolkitsList();
    void mirroredListSelectsAndScrolls();
    void longLineIsLaidOutWhereItIsSeen_data();
    void longLineIsLaidOutWhereItIsSeen();
    void columnsShowDateAndSize_data();
    void columnsShowDateAndSize();
    void columnsTickedDuringASearch();
    void readerHearsTheColumnsOfAnyRow();
    void readerHearsAnyRowWholeAtItsFirstRead_data();
    void readerHearsAnyRowWholeAtItsFirstRead();
    void valueFetchedOutOfViewWidensItsColumnInView();
    void dateColumnShowsFourDigitYears_data();
    void dateColumnShowsFourDigitYears();
    void oneByteInTheSingular_data();
    void oneByteInTheSingular();
    void columnsLeaveTheEntryAsItIs_data();
    void columnsLeaveTheEntryAsItIs();
};

void TestResultList::linesLookAsInTheToolkitsList_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;  // as `ferrit -reverse` or a Hebrew locale
}

// Each line reads as a list view of the toolkit shows a path, begun at the
// leading edge: in a mirrored list at the right, the path laid out left to
// right in it, as file managers show paths. Its tip reads so too.
void TestResultList::linesLookAsInTheToolkitsList() {
    QFETCH(Qt::LayoutDirection, direction);
    QApplication::setLayoutDirection(direction);
    const QStringList lines = {"/tmp/a.txt", "Using internal editor", "/data/caf\u00e9 (2).txt",
                               "/tmp/\u05e9\u05dc\u05d5\u05dd/a.txt", "relative/name"};
    TSearchForm form({});
    std::vector<std::string> bytes;
    for (const QString& line : lines) bytes.push_back(QFile::encodeName(line).toStdString());
    show(form, bytes);
    ResultListBox* list = form.form().ListBox;
    QCOMPARE(list->layoutDirection(), direction);

    QListWidget toolkit;
    toolkit.setFont(list->font());
    for (const QString& line : lines)
        toolkit.addItem(QChar(0x2066) + line + QChar(0x2069));  // isolated, left to right
    toolkit.resize(list->size());
    toolkit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolkit));

    const QImage ours = viewportImage(list);
    const QImage theirs = toolkit.viewport()->grab().toImage();
    for (int row = 0; row < lines.size(); ++row) {
        const QRect ink = inkBounds(ours, rowRect(list, row), listBackground(list));
        QVERIFY2(!ink.isEmpty(), qPrintable("nothing painted of " + lines[row]));
        const int gap = leadingGap(list, ink);
        QVERIFY2(gap >= 1 && gap <= 6, qPrintable(QString("%1 px from the edge").arg(gap)));
        const QRect theirInk = inkBounds(theirs, toolkit.visualItemRect(toolkit.item(row)),
                                         toolkit.palette().color(QPalette::Base).rgb());
        QCOMPARE(ours.copy(ink), theirs.copy(theirInk));

        const QPoint at = rowRect(list, row).center();
        QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &tip);
        QCOMPARE(shownTip(), lines[row]);
        QWidget* label = tipLabel();
        QVERIFY(label);
        QStringList runs;
        for (const DrawnRun& run : runsOnRow(drawnText(label), label->rect())) runs << run.text;
        QCOMPARE(runs.join(QString()), lines[row]);
        QToolTip::hideText();
    }
}

// Mirrored, a click still selects the row under it, the keys move the
// selection, Left and Right scroll towards their side, and the widest line
// can be scrolled to its far end.
void TestResultList::mirroredListSelectsAndScrolls() {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    TSearchForm form({});
    const std::string wide = "/data/" + std::string(300, 'w') + "/end.txt";
    std::vector<std::string> lines = {"/a", wide};
    for (int i = 0; i < 20; ++i) lines.push_back("/data/file" + std::to_string(i));
    show(form, lines);
    ResultListBox* list = form.form().ListBox;
    const int width = list->viewport()->width();
    const int h = list->rowHeight();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(width - 10, 2 * h + h / 2));
    QCOMPARE(list->currentRow(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 3 * h + h / 2));
    QCOMPARE(list->currentRow(), 3);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 4);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), 21);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentRow(), 0);

    // Unscrolled, the wide line runs from the right margin out at the left.
    QScrollBar* bar = list->horizontalScrollBar();
    QCOMPARE(bar->value(), 0);
    QRect ink = inkBounds(viewportImage(list), rowRect(list, 1), listBackground(list));
    QCOMPARE(ink.left(), 0);
    QVERIFY(leadingGap(list, ink) <= 6);
    // Left brings in what lies to the left: the line moves right.
    QTest::keyClick(list, Qt::Key_Left);
    QVERIFY(bar->value() > 0);
    ink = inkBounds(viewportImage(list), rowRect(list, 1), listBackground(list));
    QCOMPARE(ink.right(), width - 1);
    // Scrolled to the end, its far end sits a margin from the left edge.
    bar->setValue(bar->maximum());
    ink = inkBounds(viewportImage(list), rowRect(list, 1), listBackground(list));
    QVERIFY2(ink.left() >= 1 && ink.left() <= 8, qPrintable(QString::number(ink.left())));
    QCOMPARE(ink.right(), width - 1);
    const int end = bar->value();
    QTest::keyClick(list, Qt::Key_Right);
    QVERIFY(bar->value() < end);

    // The tip names the line under the pointer, wherever along it.
    const QPoint at(15, h + h / 2);
    QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &tip);
    QCOMPARE(shownTip(), QString::fromStdString(wide));
    QToolTip::hideText();
}

void TestResultList::longLineIsLaidOutWhereItIsSeen_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

// A path 60 KB long is laid out only around the stretch in sight, wherever
// the list is scrolled to, and that stretch is painted without a hole; at
// either end of the range an end of the line is in sight, a margin from the
// edge. Its tip and its accessible name are still the whole path.
void TestResultList::longLineIsLaidOutWhereItIsSeen() {
    QFETCH(Qt::LayoutDirection, direction);
    QApplication::setLayoutDirection(direction);
    const bool mirrored = direction == Qt::RightToLeft;
    const std::string deep = deepPath(300);
    TSearchForm form({});
    show(form, {"/short", deep, "/other"});
    ResultListBox* list = form.form().ListBox;
    const int width = list->viewport()->width();
    QScrollBar* bar = list->horizontalScrollBar();
    QVERIFY(bar->maximum() > 300 * 200 * 4);
    constexpr qreal Margin = 3;

    for (const int value : {0, bar->maximum() / 3, bar->maximum()}) {
        bar->setValue(value);
        const std::vector<DrawnRun> runs = drawnText(list->viewport());
        QVERIFY2(drawnLength(runs) < 8 * 1024, qPrintable(QString::number(drawnLength(runs))));
        const std::vector<DrawnRun> row = runsOnRow(runs, rowRect(list, 1));
        QVERIFY(!row.empty());
        for (std::size_t i = 1; i < row.size(); ++i)
            QVERIFY2(std::abs(row[i].box.left() - row[i - 1].box.right()) < 0.5,
                     qPrintable(QString("%1 px apart at %2")
                                    .arg(row[i].box.left() - row[i - 1].box.right())
                                    .arg(row[i].box.left())));
        const qreal left = row.front().box.left(), right = row.back().box.right();
        // Where the line begins (its left end, or its right end when
        // mirrored) and where it ends: at the margin when scrolled there.
        const bool atLeftEnd = value == (mirrored ? bar->maximum() : 0);
        const bool atRightEnd = value == (mirrored ? 0 : bar->maximum());
        if (atLeftEnd)
            QVERIFY2(left >= Margin && left < Margin + 1, qPrintable(QString::number(left)));
        else
            QVERIFY2(left <= 0, qPrintable(QString::number(left)));
        if (atRightEnd)
            QVERIFY2(right <= width - Margin && right > width - Margin - 1,
                     qPrintable(QString::number(right)));
        else
            QVERIFY2(right >= width, qPrintable(QString::number(right)));
    }
    // The file's name is at the right end: the path runs left to right also
    // within a mirrored line.
    bar->setValue(mirrored ? 0 : bar->maximum());
    const std::vector<DrawnRun> row = runsOnRow(drawnText(list->viewport()), rowRect(list, 1));
    QCOMPARE(row.back().text, QString("hit.txt"));

    const QPoint at(20, list->rowHeight() + list->rowHeight() / 2);
    QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &tip);
    QCOMPARE(shownTip(), QString::fromStdString(deep));
    QToolTip::hideText();
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(list)->child(1);
    QVERIFY(line);
    QCOMPARE(line->text(QAccessible::Name), QString::fromStdString(deep));
}

void TestResultList::columnsShowDateAndSize_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<QStringList>(
        "rows");  // path, date, size of each row; "-" a line that is no result

    QTest::newRow("day-month: de_DE") << "de_DE" << Qt::LeftToRight
                                      << QStringList({"a.txt",
                                                      "05.03.2024 14:07:09",
                                                      "12.345 (12,1 KiB)",  //
                                                      "b.txt",
                                                      "31.12.2023 23:59:58",
                                                      "10 Bytes",  //
                                                      "dangling",
                                                      "01.02.2022 03:04:05",
                                                      "0 Bytes",  //
                                                      "fifo",
                                                      "04.07.2021 08:09:10",
                                                      "0 Bytes",  //
                                                      "gone.txt",
                                                      "",
                                                      "",  //
                                                      "link",
                                                      "05.03.2024 14:07:09",
                                                      "12.345 (12,1 KiB)",  //
                                                      "-",
                                                      "",
                                                      ""});
    QTest::newRow("month-day: en_US, right to left") << "en_US" << Qt::RightToLeft
                                                     << QStringList({"a.txt",
                                                                     "3/5/2024 2:07:09 PM",
                                                                     "12,345 (12.1 KiB)",  //
                                                                     "b.txt",
                                                                     "12/31/2023 11:59:58 PM",
                                                                     "10 bytes",  //
                                                                     "dangling",
                                                                     "2/1/2022 3:04:05 AM",
                                                                     "0 bytes",  //
                                                                     "fifo",
                                                                     "7/4/2021 8:09:10 AM",
                                                                     "0 bytes",  //
                                                                     "gone.txt",
                                                                     "",
                                                                     "",  //
                                                                     "link",
                                                                     "3/5/2024 2:07:09 PM",
                                                                     "12,345 (12.1 KiB)",  //
                                                                     "-",
                                                                     "",
                                                                     ""});
}

// After a search, each tick shows its column right of every result's path
// (left of it when mirrored), aligned across rows: the file's last-write
// time in local time, the locale's short date and time with seconds, and
// its size. A link shows its target's, a dangling link itself with size 0,
// a FIFO its own (never opened); a file gone since the search and a line
// that is no result show none. Screen readers read the columns after the
// path, each a part of its own, and Copy All copies the rows as shown,
// columns after tabs.
void TestResultList::columnsShowDateAndSize() {
    QFETCH(QString, locale);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QStringList, rows);
    QLocale::setDefault(QLocale(locale));
    QApplication::setLayoutDirection(direction);
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    TestTree tree;
    tree.file("a.txt", std::string(12345, 'a'));
    tree.file("b.txt", "0123456789");
    tree.file("gone.txt", "x");
    tree.symlink(tree.path("a.txt"), "link");
    tree.symlink(tree.path("nowhere"), "dangling");
    tree.fifo("fifo");
    touch(tree.path("a.txt"), "2024-03-05 14:07:09");
    touch(tree.path("b.txt"), "2023-12-31 23:59:58");
    touch(tree.path("dangling"), "2022-02-01 03:04:05", true);
    touch(tree.path("fifo"), "2021-07-04 08:09:10");

    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 6);
    QVERIFY(::unlink(tree.path("gone.txt").c_str()) == 0);
    form.results().appendNote("Using internal editor");
    form.results().flush();
    ResultListBox* list = ui.ListBox;
    const QString without = drawnOnRow(list, 0);
    QCOMPARE(without, QString::fromStdString(tree.path("a.txt")));

    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    QStringList copied;
    for (int row = 0; row < 7; ++row) {
        const QString path = rows[3 * row] == "-"
                                 ? QString("Using internal editor")
                                 : QString::fromStdString(tree.path(rows[3 * row].toStdString()));
        const QString date = rows[3 * row + 1], size = rows[3 * row + 2];
        QCOMPARE(form.results().text(row), path);
        QStringList drawn = {path};
        if (!date.isEmpty()) drawn << date << size;
        // Drawn from left to right: mirrored, the columns come first.
        if (direction == Qt::RightToLeft) std::reverse(drawn.begin(), drawn.end());
        QTRY_COMPARE(drawnOnRow(list, row), drawn.join(u'|'));
        QCOMPARE(spoken(list, row),
                 rows[3 * row] == "-" ? path + '|'
                 : date.isEmpty()     ? path + "|||"
                                      : path + '|' + date + ", " + size + '|' + date + '|' + size);
        copied << (rows[3 * row] == "-" ? path : path + '\t' + date + '\t' + size);
    }
    // Aligned: each column begins (ends, for the size) at one place on every row.
    QList<qreal> dateEdges, sizeEdges;
    for (int row : {0, 1, 2, 3, 5}) {
        std::vector<DrawnRun> runs = runsOnRow(drawnText(list->viewport()), rowRect(list, row));
        if (direction == Qt::RightToLeft) std::reverse(runs.begin(), runs.end());
        QCOMPARE(runs.size(), std::size_t(3));
        dateEdges << (direction == Qt::RightToLeft ? runs[1].box.right() : runs[1].box.left());
        sizeEdges << (direction == Qt::RightToLeft ? runs[2].box.left() : runs[2].box.right());
        QVERIFY(direction == Qt::RightToLeft ? runs[1].box.right() < runs[0].box.left()
                                             : runs[1].box.left() > runs[0].box.right());
    }
    for (int i = 1; i < dateEdges.size(); ++i) {
        QVERIFY2(std::abs(dateEdges[i] - dateEdges[0]) < 1, qPrintable(QString::number(i)));
        QVERIFY2(std::abs(sizeEdges[i] - sizeEdges[0]) < 1, qPrintable(QString::number(i)));
    }
    QGuiApplication::clipboard()->clear();
    form.findChild<QAction*>("ResultCopyAllMI")->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), copied.join(u'\n'));

    // Unticked, the columns go at once.
    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    QCOMPARE(drawnOnRow(list, 0), without);
    QCOMPARE(spoken(list, 0), without + '|');
}

// Ticked while a search runs, the columns show for the rows listed so far
// and those still to come; a search begun with them ticked shows them too.
void TestResultList::columnsTickedDuringASearch() {
    TestTree tree;
    // Enough to scan that the run lasts several dispatches on every core.
    for (int d = 0; d < 40; ++d) {
        // Appended: g++ 12's -Wrestrict misreads "d" + std::string.
        std::string dir = "d";
        dir += std::to_string(100 + d);
        tree.sparse(dir + "/big", 64 << 20);
        tree.file(dir + "/hit.txt", "needle");
        touch(tree.path(dir + "/hit.txt"), "2020-01-02 03:04:05");
    }
    QLocale::setDefault(QLocale("en_US"));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    int tickedAt = -1;
    onEachDispatch(&form, [&](int) {
        if (tickedAt >= 0 || form.results().shownCount() == 0) return;
        tickedAt = form.results().shownCount();
        ui.ShowDateMI->trigger();
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY2(tickedAt > 0 && tickedAt < 40, qPrintable(QString::number(tickedAt)));
    QCOMPARE(form.results().lineCount(), 40);
    ResultListBox* list = ui.ListBox;
    for (int row : {0, list->height() / list->rowHeight() - 2})
        QTRY_COMPARE(drawnOnRow(list, row), form.results().text(row) + "|1/2/2020 3:04:05 AM");

    ui.ShowSizeMI->trigger();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QTRY_COMPARE(drawnOnRow(list, 0), form.results().text(0) + "|1/2/2020 3:04:05 AM|6 bytes");
}

// A row never scrolled into view reads with its columns: asked for, its
// file's facts are fetched. A file whose name reads like columns stays a
// name.
void TestResultList::readerHearsTheColumnsOfAnyRow() {
    QLocale::setDefault(QLocale("de_DE"));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    TestTree tree;
    for (int i = 0; i < 100; ++i)
        tree.file(QString("f%1").arg(100 + i).toStdString(), std::string(i, 'x'));
    const std::string named = "x, 01.01.2001 10:00:00, 0 Bytes";
    tree.file(named, "");
    touch(tree.path("f180"), "2001-01-01 10:00:00");
    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 101);
    ResultListBox* list = ui.ListBox;
    const auto rowOf = [&](const std::string& name) {
        for (int row = 0; row < form.results().lineCount(); ++row)
            if (form.results().text(row) == QString::fromStdString(tree.path(name))) return row;
        return -1;
    };
    const int far = rowOf("f180");
    QVERIFY(far > list->viewport()->height() / list->rowHeight() + 1);

    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(list)->child(far);
    QVERIFY(line->state().invisible);
    const QString path = form.results().text(far);
    const QString columns = "01.01.2001 10:00:00|80 Bytes";
    QTRY_COMPARE(spoken(list, far), path + "|01.01.2001 10:00:00, 80 Bytes|" + columns);
    QCOMPARE(list->verticalScrollBar()->value(), 0);

    // Without the columns, the file named as if it had them reads as its name.
    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    QCOMPARE(spoken(list, rowOf(named)), QString::fromStdString(tree.path(named)) + '|');
    QCOMPARE(spoken(list, far), path + '|');
}

void TestResultList::readerHearsAnyRowWholeAtItsFirstRead_data() {
    QTest::addColumn<QString>("order");  // of the reader, the search and the columns' ticks
    QTest::newRow("a reader, a search, the columns") << "reader search columns";
    QTest::newRow("a search, the columns, a reader") << "search columns reader";
    QTest::newRow("a reader, the columns, a search") << "reader columns search";
}

// While an assistive technology is active, the columns' values of every row
// are fetched before anyone asks, also of the rows a search lists later: a
// reader that reads a row never in view, its name and description at once,
// hears both at its first read.
void TestResultList::readerHearsAnyRowWholeAtItsFirstRead() {
    QFETCH(QString, order);
    QLocale::setDefault(QLocale("de_DE"));
    const auto restore = qScopeGuard([] {
        QAccessible::setActive(false);
        QLocale::setDefault(QLocale::system());
    });
    TestTree tree;
    for (int i = 0; i < 100; ++i)
        tree.file(QString("f%1").arg(100 + i).toStdString(), std::string(i, 'x'));
    touch(tree.path("f180"), "2001-01-01 10:00:00");
    touch(tree.path("f199"), "2002-02-02 20:00:00");
    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ResultListBox* list = ui.ListBox;
    QSet<int> arrived;
    connect(&list->columns(), &ResultColumns::arrived, this, [&](int row) { arrived << row; });
    for (const QString& step : order.split(u' ')) {
        if (step == "reader") QAccessible::setActive(true);
        if (step == "search") QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
        if (step == "columns") {
            ui.ShowDateMI->trigger();
            ui.ShowSizeMI->trigger();
        }
    }
    QCOMPARE(form.results().lineCount(), 100);
    QVERIFY(80 > list->viewport()->height() / list->rowHeight() + 1);

    // Nothing has asked for the rows out of view; they come all the same.
    QTRY_VERIFY(arrived.contains(80) && arrived.contains(99));
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QVERIFY(QAccessible::queryAccessibleInterface(list)->child(80)->state().invisible);
    QCOMPARE(spoken(list, 80), form.results().text(80) +
                                   "|01.01.2001 10:00:00, 80 Bytes|01.01.2001 10:00:00|80 Bytes");
    QCOMPARE(spoken(list, 99), form.results().text(99) +
                                   "|02.02.2002 20:00:00, 99 Bytes|02.02.2002 20:00:00|99 Bytes");
}

// Fetched for a reader while out of view, a value wider than any shown
// widens its column once it comes into view: it overlaps nothing, and the
// columns stay aligned.
void TestResultList::valueFetchedOutOfViewWidensItsColumnInView() {
    QLocale::setDefault(QLocale("de_DE"));
    const auto restore = qScopeGuard([] {
        QAccessible::setActive(false);
        QLocale::setDefault(QLocale::system());
    });
    TestTree tree;
    for (int i = 0; i < 100; ++i)
        tree.file(QString("f%1").arg(100 + i).toStdString(), std::string(i, 'x'));
    tree.sparse("f180", off_t{1} << 40);
    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ResultListBox* list = ui.ListBox;
    QSet<int> arrived;
    connect(&list->columns(), &ResultColumns::arrived, this, [&](int row) { arrived << row; });
    QAccessible::setActive(true);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    QTRY_VERIFY(arrived.contains(80));
    QCOMPARE(list->verticalScrollBar()->value(), 0);

    list->verticalScrollBar()->setValue(75);
    QTRY_VERIFY(drawnOnRow(list, 80).endsWith("|1.099.511.627.776 (1,0 TiB)"));
    std::vector<qreal> dateStarts;
    for (int row : {76, 80}) {
        const std::vector<DrawnRun> runs =
            runsOnRow(drawnText(list->viewport()), rowRect(list, row));
        QCOMPARE(runs.size(), std::size_t(3));
        QVERIFY2(
            runs[0].box.right() < runs[1].box.left() && runs[1].box.right() < runs[2].box.left(),
            qPrintable(drawnOnRow(list, row)));
        dateStarts.push_back(runs[1].box.left());
    }
    QVERIFY(std::abs(dateStarts[0] - dateStarts[1]) < 1);
}

void TestResultList::dateColumnShowsFourDigitYears_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("y1999");  // 1999-12-31 12:34:56 as shown
    QTest::addColumn<QString>("y2099");
    QTest::newRow("de_DE") << "de_DE"
                           << "31.12.1999 12:34:56"
                           << "31.12.2099 12:34:56";
    QTest::newRow("en_US") << "en_US"
                           << "12/31/1999 12:34:56 PM"
                           << "12/31/2099 12:34:56 PM";
    QTest::newRow("en_GB") << "en_GB"
                           << "31/12/1999 12:34:56"
                           << "31/12/2099 12:34:56";
    QTest::newRow("fr_FR") << "fr_FR"
                           << "31/12/1999 12:34:56"
                           << "31/12/2099 12:34:56";
    QTest::newRow("ja_JP") << "ja_JP"
                           << "1999/12/31 12:34:56"
                           << "2099/12/31 12:34:56";
    QTest::newRow("C") << "C"
                       << "31 Dec 1999 12:34:56"
                       << "31 Dec 2099 12:34:56";
}

// The locale's short date, its year in four digits: a file of 1999 and one
// of 2099 are told apart, in every locale's order of day, month and year.
void TestResultList::dateColumnShowsFourDigitYears() {
    QFETCH(QString, locale);
    QFETCH(QString, y1999);
    QFETCH(QString, y2099);
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    TestTree tree;
    tree.file("a1999", "x");
    tree.file("b2099", "x");
    touch(tree.path("a1999"), "1999-12-31 12:34:56");
    touch(tree.path("b2099"), "2099-12-31 12:34:56");
    TSearchForm form({tree.path("*")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 2);
    form.form().ShowDateMI->trigger();
    ResultListBox* list = form.form().ListBox;
    QTRY_COMPARE(drawnOnRow(list, 0), form.results().text(0) + '|' + y1999);
    QTRY_COMPARE(drawnOnRow(list, 1), form.results().text(1) + '|' + y2099);
}

void TestResultList::oneByteInTheSingular_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("sizes");  // of 0, 1, 2 and 999 bytes
    QTest::newRow("de_DE") << "de_DE" << QStringList({"0 Bytes", "1 Byte", "2 Bytes", "999 Bytes"});
    QTest::newRow("en_US") << "en_US" << QStringList({"0 bytes", "1 byte", "2 bytes", "999 bytes"});
    QTest::newRow("en_GB") << "en_GB" << QStringList({"0 bytes", "1 byte", "2 bytes", "999 bytes"});
    QTest::newRow("C") << "C" << QStringList({"0 bytes", "1 byte", "2 bytes", "999 bytes"});
    QTest::newRow("fr_FR") << "fr_FR"
                           << QStringList({"0 octets", "1 octet", "2 octets", "999 octets"});
    QTest::newRow("pl_PL") << "pl_PL" << QStringList({"0 bajty", "1 bajt", "2 bajty", "999 bajty"});
    QTest::newRow("ru_RU") << "ru_RU" << QStringList({"0 байты", "1 байт", "2 байты", "999 байты"});
    QTest::newRow("sr_RS, Latin") << "sr_Latn_RS"
                                  << QStringList(
                                         {"0 bajtovi", "1 bajt", "2 bajtovi", "999 bajtovi"});
    QTest::newRow("ja_JP, one word for any count")
        << "ja_JP" << QStringList({"0 バイト", "1 バイト", "2 バイト", "999 バイト"});
}

// The size column names one byte in the singular, in its language's word
// for it; every other count keeps the locale's word.
void TestResultList::oneByteInTheSingular() {
    QFETCH(QString, locale);
    QFETCH(QStringList, sizes);
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    TestTree tree;
    tree.file("a", "");
    tree.file("b", "x");
    tree.file("c", "xx");
    tree.file("d", std::string(999, 'x'));
    TSearchForm form({tree.path("*")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 4);
    form.form().ShowSizeMI->trigger();
    ResultListBox* list = form.form().ListBox;
    for (int row = 0; row < 4; ++row)
        QTRY_COMPARE(drawnOnRow(list, row), form.results().text(row) + '|' + sizes[row]);
}

void TestResultList::columnsLeaveTheEntryAsItIs_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("View") << "View";
    QTest::newRow("drag") << "drag";
    QTest::newRow("Copy") << "Copy";
}

// With both columns shown, what acts on an entry still gets its path alone,
// exact bytes and all.
void TestResultList::columnsLeaveTheEntryAsItIs() {
    QFETCH(QString, action);
    TestTree tree;
    const std::string name = "my caf\xe9 file.txt";
    tree.file(name, "contents\n");
    const std::string entry = tree.path(name);
    TSearchForm form({tree.path("my*")});
    Ui::SearchForm& ui = form.form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    ResultListBox* list = ui.ListBox;
    QTRY_VERIFY(drawnOnRow(list, 0).endsWith("|9 bytes"));
    list->setCurrentRow(0);

    if (action == "View") {
        QTest::mouseClick(ui.EditButton, Qt::LeftButton);
        const QList<TEditorForm*> editors = form.findChildren<TEditorForm*>();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors[0]->form().Editor->toPlainText(), QString("contents\n"));
        QCOMPARE(editors[0]->windowTitle(), "Ferrit - " + form.results().text(0));
    } else if (action == "drag") {
        std::string dragged;
        QObject::connect(list, &ResultListBox::startDrag, list,
                         [&](ResultDragData& data) { dragged = data.SourceFileName; });
        pressMoveRelease(list->viewport(), QPoint(30, list->rowHeight() / 2), QPoint(0, 40));
        QCOMPARE(dragged, entry);
    } else {
        form.findChild<QAction*>("ResultCopyMI")->trigger();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), form.results().text(0));
        QCOMPARE(data->urls().size(), 1);
        QCOMPARE(data->urls()[0].toEncoded(),
                 "file://" + QByteArray::fromStdString(entry).toPercentEncoding("/"));
    }
}

QTEST_MAIN(TestResultList)
#include "tst_resultlist.moc"
