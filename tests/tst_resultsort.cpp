// Sorting the result list from its context menu: each key both ways, equal
// keys in found order, notes after the results, the selection kept, a
// million rows sorted while the window answers, and found order back with
// every search.

#include <fcntl.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ResultListBox.h"
#include "ResultListModel.h"
#include "ResultPopupMenu.h"
#include "ResultSorter.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

void stamp(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

QAction* item(TSearchForm& form, const char* name) {
    auto* found = form.findChild<QAction*>(QLatin1String(name));
    if (!found) qFatal("no item %s", name);
    return found;
}

// Chooses a key and a direction as a user does, and waits for the order.
void sortBy(TSearchForm& form, const char* key, bool descending) {
    QSignalSpy sorted(&form.form().ListBox->sorter(), &ResultSorter::sorted);
    item(form, descending ? "SortDescendingMI" : "SortAscendingMI")->setChecked(true);
    item(form, key)->trigger();
    QVERIFY(sorted.count() > 0 || sorted.wait(60'000));
}

// The rows as shown, each by its path below `root`, "|" between them.
QString shownRows(TSearchForm& form, const std::string& root) {
    QStringList rows;
    for (int row = 0; row < form.results().lineCount(); ++row)
        rows << form.results().text(row).remove(QString::fromStdString(root));
    return rows.join(u'|');
}

}  // namespace

class TestResultSort : public QObject {
    Q_OBJECT
private slots:
    void eachKeyBothWays_data();
    void eachKeyBothWays();
    void millionRowsSortedWhileTheWindowAnswers();
    void foundOrderBackWithEverySearch();
};

void TestResultSort::eachKeyBothWays_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("rows");
    // Found order: b/file10 a/File9 (note) a/same c/same gone x.zip//m/inner.
    // The note goes last; a file that is gone and a member have no facts:
    // after the rest by date and size, in found order either way.
    const char* note = "|Using internal editor";
    QTest::newRow("found order") << "SortFoundMI" << false
                                 << QString(
                                        "b/file10.txt|a/File9.txt|Using internal "
                                        "editor|a/same.txt|c/same.txt|gone.txt|x.zip//m/inner.txt");
    QTest::newRow("found order, descending")
        << "SortFoundMI" << true
        << QString("x.zip//m/inner.txt|gone.txt|c/same.txt|a/same.txt|a/File9.txt|b/file10.txt") +
               note;
    QTest::newRow("name: case aside, digits by number, equal names in found order")
        << "SortNameMI" << false
        << QString("a/File9.txt|b/file10.txt|gone.txt|x.zip//m/inner.txt|a/same.txt|c/same.txt") +
               note;
    QTest::newRow("name, descending")
        << "SortNameMI" << true
        << QString("a/same.txt|c/same.txt|x.zip//m/inner.txt|gone.txt|b/file10.txt|a/File9.txt") +
               note;
    QTest::newRow("folder: a member by its entry's folder")
        << "SortFolderMI" << false
        << QString("gone.txt|a/File9.txt|a/same.txt|b/file10.txt|c/same.txt|x.zip//m/inner.txt") +
               note;
    QTest::newRow("folder, descending")
        << "SortFolderMI" << true
        << QString("x.zip//m/inner.txt|c/same.txt|b/file10.txt|a/File9.txt|a/same.txt|gone.txt") +
               note;
    QTest::newRow("date")
        << "SortDateMI" << false
        << QString("b/file10.txt|a/same.txt|c/same.txt|a/File9.txt|gone.txt|x.zip//m/inner.txt") +
               note;
    QTest::newRow("date, descending")
        << "SortDateMI" << true
        << QString("a/File9.txt|a/same.txt|c/same.txt|b/file10.txt|gone.txt|x.zip//m/inner.txt") +
               note;
    QTest::newRow("size")
        << "SortSizeMI" << false
        << QString("a/File9.txt|a/same.txt|c/same.txt|b/file10.txt|gone.txt|x.zip//m/inner.txt") +
               note;
    QTest::newRow("size, descending")
        << "SortSizeMI" << true
        << QString("b/file10.txt|c/same.txt|a/File9.txt|a/same.txt|gone.txt|x.zip//m/inner.txt") +
               note;
}

void TestResultSort::eachKeyBothWays() {
    QFETCH(QString, key);
    QFETCH(bool, descending);
    QFETCH(QString, rows);
    TestTree tree;
    tree.file("b/file10.txt", std::string(300, 'x'));
    tree.file("a/File9.txt", std::string(100, 'x'));
    tree.file("a/same.txt", std::string(100, 'x'));
    tree.file("c/same.txt", std::string(200, 'x'));
    tree.file("x.zip", "not read");
    stamp(tree.path("b/file10.txt"), 1'610'000'000);  // 2021
    stamp(tree.path("a/File9.txt"), 1'680'000'000);   // 2023
    stamp(tree.path("a/same.txt"), 1'650'000'000);    // 2022, twice
    stamp(tree.path("c/same.txt"), 1'650'000'000);
    TSearchForm form({tree.root()});
    ResultListModel& results = form.results();
    results.append(tree.path("b/file10.txt"));
    results.append(tree.path("a/File9.txt"));
    results.appendNote("Using internal editor");
    results.append(tree.path("a/same.txt"));
    results.append(tree.path("c/same.txt"));
    results.append(tree.path("gone.txt"));
    results.appendMember(tree.path("x.zip//m/inner.txt"), tree.path("x.zip").size());
    results.flush();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Sorted from another order than found order, the same comes out.
    ResultListBox* list = form.form().ListBox;
    sortBy(form, "SortSizeMI", true);
    list->setCurrentRow(
        static_cast<int>(shownRows(form, tree.root()).split(u'|').indexOf("a/same.txt")));

    sortBy(form, key.toLatin1().constData(), descending);
    QCOMPARE(shownRows(form, tree.root()), rows);
    QCOMPARE(list->currentRow(), static_cast<int>(rows.split(u'|').indexOf("a/same.txt")));
    // What tells a row's kind goes with it.
    const int member = static_cast<int>(rows.split(u'|').indexOf("x.zip//m/inner.txt"));
    const int note = static_cast<int>(rows.split(u'|').indexOf("Using internal editor"));
    for (int row = 0; row < results.lineCount(); ++row) {
        QCOMPARE(results.isMember(row), row == member);
        QCOMPARE(results.isResult(row), row != note);
    }
}

// The window's thread takes the lines and shows the order; the rest is
// done off it. The bound is generous and relative, for a debug build under
// any sanitizer on a loaded machine: a sort made on the window's thread
// would keep it waiting throughout. The benchmark measures the target.
void TestResultSort::millionRowsSortedWhileTheWindowAnswers() {
    constexpr int Rows = 1'000'000;
    TSearchForm form({"/"});
    ResultListModel& results = form.results();
    for (int i = 0; i < Rows; ++i) {
        // Found order runs against name order, so that every row moves.
        const int n = Rows - 1 - i;
        results.append("/data/d" + std::to_string(i % 1000) + "/file" + std::to_string(n) + ".txt");
    }
    results.flush();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(123'456);
    const QString selected = results.text(123'456);

    QElapsedTimer sinceLast;
    qint64 longestGap = 0;
    QTimer beat;
    beat.setInterval(1);
    connect(&beat, &QTimer::timeout, &form,
            [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
    QElapsedTimer took;
    took.start();
    sinceLast.start();
    beat.start();
    sortBy(form, "SortNameMI", false);
    longestGap = std::max(longestGap, sinceLast.elapsed());
    beat.stop();
    qInfo("sorted in %lld ms, the longest gap between events %lld ms", took.elapsed(), longestGap);
    QVERIFY2(longestGap < took.elapsed() / 2, qPrintable(QString::number(longestGap)));
    QCOMPARE(results.text(0), QString("/data/d999/file0.txt"));
    QCOMPARE(results.text(Rows - 1), QString("/data/d0/file999999.txt"));
    QCOMPARE(results.text(9), QString("/data/d990/file9.txt"));
    QCOMPARE(results.text(10), QString("/data/d989/file10.txt"));
    QCOMPARE(results.text(list->currentRow()), selected);
}

// During a search the list stays in found order and the sort items are
// disabled; each search starts in found order, ascending.
void TestResultSort::foundOrderBackWithEverySearch() {
    TestTree tree;
    for (const char* name : {"c.txt", "a.txt", "b.txt"}) tree.file(name, "needle");
    TSearchForm form({tree.root() + "*.txt"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Ui::SearchForm& ui = form.form();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(shownRows(form, tree.root()), QString("a.txt|b.txt|c.txt"));
    sortBy(form, "SortNameMI", true);
    QCOMPARE(shownRows(form, tree.root()), QString("c.txt|b.txt|a.txt"));

    // Looked at while the search runs with rows in the list.
    int looked = 0;
    bool enabledDuring = false;
    QTimer during;
    during.setInterval(0);
    connect(&during, &QTimer::timeout, &form, [&] {
        if (ui.SearchButton->isEnabled() || form.results().shownCount() == 0) return;
        ++looked;
        for (const char* name : {"ResultSortMI", "SortFoundMI", "SortNameMI", "SortDescendingMI"})
            enabledDuring = enabledDuring || item(form, name)->isEnabled();
        // A choice that reaches the list anyway changes nothing.
        item(form, "SortNameMI")->trigger();
    });
    during.start();
    // A search that lasts a few dispatches, the rows found first shown meanwhile.
    for (const char* name : {"big1.txt", "big2.txt", "big3.txt", "big4.txt"})
        tree.sparse(name, 256 << 20);
    ui.TextComboBox->setCurrentText("needle");
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    during.stop();
    QVERIFY(looked > 0);
    QVERIFY(!enabledDuring);
    QVERIFY(item(form, "SortFoundMI")->isChecked());
    QVERIFY(item(form, "SortAscendingMI")->isChecked());
    QVERIFY(item(form, "SortNameMI")->isEnabled());
    QVERIFY(form.results().inFoundOrder());
    QCOMPARE(shownRows(form, tree.root()), QString("a.txt|b.txt|c.txt"));
}

QTEST_MAIN(TestResultSort)
#include "tst_resultsort.moc"
