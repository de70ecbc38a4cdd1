// A search run in the real search window: locked controls, the summary line,
// Stop and Close in the middle of a run, the fields' drop-down history.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "DragGesture.h"
#include "DrawnText.h"
#include "FileDragData.h"
#include "FileField.h"
#include "ListedEntries.h"
#include "ModalScript.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "SearchFormProbe.h"
#include "SummaryLine.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// Runs `during` once each time the search dispatches events (once per directory).
void onEachDispatch(QObject* owner, std::function<void(int)> during) {
    auto* timer = new QTimer(owner);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, during, n = 0]() mutable {
        during(++n);
        (void)timer;
    });
    timer->start();
}

// The texts `label` showed each time it was painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    const QStringList& texts() const { return m_texts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::Paint) m_texts << m_label->text();
        return false;
    }

private:
    QLabel* m_label;
    QStringList m_texts;
};

// `levels` directory names of 200 bytes, told apart by their beginnings.
std::vector<std::string> longNames(int levels) {
    std::vector<std::string> names;
    for (int level = 0; level < levels; ++level) {
        std::string name = "level" + std::to_string(level);
        name.resize(200, static_cast<char>('a' + level % 26));
        names.push_back(name);
    }
    return names;
}

}  // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
private slots:
    void runListsAndSummarises();
    void fileFieldWithoutPattern();
    void controlsAreLockedDuringARun();
    void optionMenuDuringARunChangesTheCheckBoxOnly();
    void stopDuringARun();
    void stopBeforeARunDoesNotAffectIt();
    void closeDuringARun();
    void closeInTheMiddleOfAFileWithoutEnd();
    void stopFinishesTheDirectoryWhole();
    void optionToggles();
    void focusDuringARun();
    void progressIsUpToDateAtEveryDispatch();
    void progressWhileFewSlowFilesAreScanned();
    void progressLineLaysOutWhatFitsOfAVeryLongPath();
    void progressLinePaintsAsALabel_data();
    void progressLinePaintsAsALabel();
    void progressLineShowsANameThatReadsAsMarkupAsItIs();
    void resultListSelection();
    void resultListKeepsBytesOfLongAndOddLines();
    void resultListIsReadableByScreenReaders();
    void resultListScrollsToTheEndOfTheWidestLine();
    void dragDuringARun();
    void resultMenuDuringARun();
    void historyOfTheSession_data();
    void historyOfTheSession();
};

void TestSearchWindow::runListsAndSummarises() {
    TestTree tree;
    tree.file("a.txt");
    tree.file("sub/b.txt");
    tree.file("sub/c.dat");
    TSearchForm form({tree.path("*.txt")});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);

    QCOMPARE(listedEntries(form), QStringList({QString::fromStdString(tree.path("a.txt")),
                                               QString::fromStdString(tree.path("sub/b.txt"))}));
    QCOMPARE(ui.ResultLabel->text(),
             QString("2 matches found. 2 files in 2 directories searched in 0 secs"));
    QCOMPARE(ui.DirLabel->text(), QString::fromStdString("Searching:- " + tree.path("sub/b.txt")));
    QCOMPARE(ui.ListBox->rowCount(), 2);
    for (QWidget* w : {static_cast<QWidget*>(ui.FileComboBox),
                       static_cast<QWidget*>(ui.SearchButton), static_cast<QWidget*>(ui.AfterEdit)})
        QVERIFY(w->isEnabled());

    // The next run starts from a clean list.
    ui.IncludeSubsCheckBox->setChecked(false);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(listedEntries(form), QStringList({QString::fromStdString(tree.path("a.txt"))}));
    QCOMPARE(ui.ResultLabel->text(),
             QString("1 match found. 1 file in 1 directory searched in 0 secs"));
}

void TestSearchWindow::fileFieldWithoutPattern() {
    TestTree tree;
    tree.file("a.txt");
    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 1);
    ui.FileComboBox->setEditText(QString::fromStdString(tree.root()));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 0);
    QCOMPARE(ui.ResultLabel->text(),
             QString("0 matches found. 0 files in 0 directories searched in 0 secs"));
}

void TestSearchWindow::controlsAreLockedDuringARun() {
    TestTree tree;
    tree.file("a/1");
    TSearchForm form({tree.root()});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    QStringList locked, unlocked;
    onEachDispatch(&form, [&](int n) {
        if (n != 1) return;
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
            (w->isEnabled() ? unlocked : locked) << w->objectName();
        }
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    locked.sort();
    QCOMPARE(locked, QStringList({"AfterEdit", "BeforeEdit", "FileComboBox", "IgnoreCaseCheckBox",
                                  "IncludeSubsCheckBox", "SearchButton", "TextComboBox"}));
    for (const char* open : {"StopButton", "EditButton", "QuitButton", "ListBox"})
        QVERIFY2(unlocked.contains(open), open);
}

void TestSearchWindow::optionMenuDuringARunChangesTheCheckBoxOnly() {
    TestTree tree;
    tree.file("1.txt");
    tree.file("a/2.txt");
    tree.file("a/b/3.txt");
    TSearchForm form({tree.path("*.txt")});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    ui.IncludeSubsMI->setChecked(true);
    onEachDispatch(&form, [&](int n) {
        if (n == 1) ui.IncludeSubsMI->trigger();
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(!ui.IncludeSubsCheckBox->isChecked());
    QCOMPARE(form.results().lineCount(), 3);  // the run kept descending
}

// Directories that take the walk some milliseconds each (a large file to
// scan), so that events are dispatched on entering every one of them.
void makeSlowDirectories(const TestTree& tree, int count) {
    for (int d = 0; d < count; ++d) {
        // Built by appending: g++ 12's -Wrestrict misreads "d" + std::string
        // in an optimised build.
        std::string dir = "d";
        dir += std::to_string(100 + d);
        dir += '/';
        tree.sparse(dir + "big", 32 << 20);
        tree.file(dir + "hit.txt", "a needle");
    }
}

void TestSearchWindow::stopDuringARun() {
    TestTree tree;
    makeSlowDirectories(tree, 40);
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    onEachDispatch(&form, [&](int n) {
        if (n == 4) QTest::mouseClick(ui.StopButton, Qt::LeftButton);
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(!form.searchRunning());
    const SearchCounters counted = SearchFormProbe(form).counters();
    QVERIFY2(counted.DirCount > 1 && counted.DirCount < 41,
             qPrintable(QString::number(counted.DirCount)));
    // Every directory counted was searched to its end; none after the stop was.
    QCOMPARE(counted.MatchCount, counted.DirCount - 1);
    QCOMPARE(counted.FileCount, (counted.DirCount - 1) * 2);
    QCOMPARE(form.results().lineCount(), counted.MatchCount);
    QCOMPARE(ui.ResultLabel->text(), QString::fromStdString(summaryLine(counted, 0)));
    QVERIFY(ui.SearchButton->isEnabled());
}

void TestSearchWindow::stopBeforeARunDoesNotAffectIt() {
    TestTree tree;
    tree.file("a/1");
    tree.file("b/2");
    TSearchForm form({tree.root()});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    QTest::mouseClick(ui.StopButton, Qt::LeftButton);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 2);
}

void TestSearchWindow::closeDuringARun() {
    TestTree tree;
    makeSlowDirectories(tree, 40);
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    form.show();
    ui.IncludeSubsCheckBox->setChecked(true);
    onEachDispatch(&form, [&](int n) {
        if (n == 3) form.close();
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    // The walk unwound first, then the window closed.
    QVERIFY(!form.searchRunning());
    QVERIFY(!form.isVisible());
    const std::int64_t dirs = SearchFormProbe(form).counters().DirCount;
    QVERIFY2(dirs > 1 && dirs < 41, qPrintable(QString::number(dirs)));
}

// A file as large as the address space, or without end: events are
// dispatched between its blocks, so Close can be clicked, and it ends the
// scan and the program without waiting for the file.
void TestSearchWindow::closeInTheMiddleOfAFileWithoutEnd() {
    TestTree tree;
    tree.sparse("a/huge.bin", off_t(4) << 40);  // 4 TiB, hours to read
    tree.file("a/later.txt", "a needle");
    tree.file("b/hit.txt", "a needle");
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    form.show();
    // At most two dispatches come before the huge file (entering the root
    // and "a"); the fifth is in the middle of it.
    onEachDispatch(&form, [&](int n) {
        if (n == 5) form.close();
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(!form.searchRunning());
    QVERIFY(!form.isVisible());
    QVERIFY(!listedEntries(form).contains(QString::fromStdString(tree.path("b/hit.txt"))));
}

// Stop while the files of a directory are being read: that directory is
// listed whole, exactly as the search without a stop lists it, and nothing
// after it. Its files hold the text near their ends, in the last block read.
void TestSearchWindow::stopFinishesTheDirectoryWhole() {
    TestTree tree;
    QStringList expected;
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "a/" + std::to_string(i) + ".bin";
        const off_t size = off_t(256) << 20;
        tree.sparse(name, size);
        const int fd = ::open(tree.path(name).c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "needle", 6, size - 100), ssize_t(6));
        ::close(fd);
        expected << QString::fromStdString(tree.path(name));
    }
    tree.file("b/hit.txt", "a needle");
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    form.show();
    const QString inA = QString::fromStdString(tree.path("a/"));
    bool stopped = false;
    onEachDispatch(&form, [&](int) {
        if (!stopped && form.searchRunning() && ui.DirLabel->text().contains(inA)) {
            stopped = true;
            QTest::mouseClick(ui.StopButton, Qt::LeftButton);
        }
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY2(stopped, "no dispatch came while the files of \"a\" were read");
    QCOMPARE(listedEntries(form), expected);
    QVERIFY2(
        ui.ResultLabel->text().startsWith("7 matches found. 7 files in 2 directories searched in"),
        qPrintable(ui.ResultLabel->text()));
}

void TestSearchWindow::optionToggles() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    QTest::mouseClick(ui.IgnoreCaseCheckBox, Qt::LeftButton);
    QVERIFY(!ui.IgnoreCaseCheckBox->isChecked());
    QVERIFY(!ui.IgnoreCaseMI->isChecked());
    ui.IgnoreCaseMI->trigger();
    QVERIFY(ui.IgnoreCaseCheckBox->isChecked());
    QVERIFY(ui.IgnoreCaseMI->isChecked());

    QTest::mouseClick(ui.IncludeSubsCheckBox, Qt::LeftButton);
    QVERIFY(ui.IncludeSubsMI->isChecked());
    ui.IncludeSubsMI->trigger();
    QVERIFY(!ui.IncludeSubsCheckBox->isChecked());
    QVERIFY(!ui.IncludeSubsMI->isChecked());

    ui.ShowSizeMI->trigger();
    const SearchFormProbe probe(form);
    QVERIFY(probe.showFileSize() && ui.ShowSizeMI->isChecked());
    ui.ShowDateMI->trigger();
    QVERIFY(probe.showFileDate() && ui.ShowDateMI->isChecked());
    ui.ShowDateMI->trigger();
    QVERIFY(!probe.showFileDate() && !ui.ShowDateMI->isChecked());

    ui.ShowHintsMI->trigger();
    QVERIFY(!ui.ShowHintsMI->isChecked());
    ui.ShowHintsMI->trigger();
    QVERIFY(ui.ShowHintsMI->isChecked());
}

void TestSearchWindow::focusDuringARun() {
    TestTree tree;
    tree.file("a/1.txt");
    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QString during;
    onEachDispatch(&form, [&](int n) {
        if (n == 1 && QApplication::focusWidget())
            during = QApplication::focusWidget()->objectName();
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);  // the click gives Search the focus
    QCOMPARE(during, QString("StopButton"));
    QCOMPARE(QApplication::focusWidget(), ui.SearchButton);
    // The focus did not wander through the date fields.
    QVERIFY(ui.AfterEdit->text().isEmpty());
    QVERIFY(ui.BeforeEdit->text().isEmpty());
}

// Whatever a dispatch paints, the progress line names the entry looked at
// last: on entering a directory, the last file of the one before it. The
// files are opened for the text, so that a run takes long enough for several
// dispatches; runs are repeated (a few at most) until some came.
void TestSearchWindow::progressIsUpToDateAtEveryDispatch() {
    TestTree tree;
    tree.file("a", "x");
    for (int d = 10; d < 60; ++d) {
        std::string dir = "d";  // appended: see makeSlowDirectories
        dir += std::to_string(d);
        dir += '/';
        for (int f = 100; f < 500; ++f) tree.file(dir + "f" + std::to_string(f), "x");
    }
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    form.show();
    const SearchFormProbe probe(form);
    // At each dispatch: what the line shows, and the entry looked at then.
    QList<std::pair<QString, QString>> shown;
    onEachDispatch(&form, [&](int) {
        if (!probe.lookingAt().empty())
            shown.append({ui.DirLabel->text(), QString::fromStdString(probe.lookingAt())});
    });
    qsizetype checked = 0;
    for (int run = 0; run < 10 && checked < 3; ++run) {
        shown.clear();
        QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
        QCOMPARE(probe.counters().FileCount, 20001);
        for (qsizetype i = 0; i < shown.size(); ++i, ++checked) {
            QVERIFY2(shown[i].first == "Searching:- " + shown[i].second,
                     qPrintable(QString("dispatch %1 showed '%2' at '%3'")
                                    .arg(i + 1)
                                    .arg(shown[i].first, shown[i].second)));
        }
    }
    QVERIFY(checked >= 3);
}

// A few files that each take long to scan: each is shown while it is read,
// not only once 16 entries have gone by. The files are made large enough for
// this build's speed that each scan takes a good many paint intervals.
void TestSearchWindow::progressWhileFewSlowFilesAreScanned() {
    TestTree tree;
    constexpr qint64 ProbeSize = 64 << 20;
    tree.sparse("probe/p", ProbeSize);
    qint64 probeMs = 0;
    {
        TSearchForm form({tree.path("probe/p"), "needle"});
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
        probeMs = std::max<qint64>(1, timer.elapsed());
    }
    const qint64 size = std::clamp<qint64>(ProbeSize * 200 / probeMs, ProbeSize, qint64(8) << 30);
    QStringList files;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "slow/big" + std::to_string(i);
        tree.sparse(name, size);
        files << "Searching:- " + QString::fromStdString(tree.path(name));
    }
    TSearchForm form({tree.path("slow/*"), "needle"});
    form.show();
    const PaintedTexts painted(form.form().DirLabel);
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    for (const QString& file : files)
        QVERIFY2(painted.texts().contains(file),
                 qPrintable(QString("never painted: %1 (%2 MiB each; painted: %3)")
                                .arg(file)
                                .arg(size >> 20)
                                .arg(painted.texts().join(", "))));
}

// In a tree deeper than the system takes in one path, the progress line
// holds the whole path, which screen readers are told, and lays out only a
// beginning of it: a paint per directory of the whole path took minutes.
void TestSearchWindow::progressLineLaysOutWhatFitsOfAVeryLongPath() {
    TestTree tree;
    const std::string listed = tree.chain("deep", longNames(300), 300, "hit.txt");
    TSearchForm form({tree.path("deep")});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    const QString path = QString::fromStdString(tree.root() + listed.substr(0, listed.size() - 1));
    QCOMPARE(listedEntries(form), QStringList{path});
    const QString shown = "Searching:- " + path;
    QCOMPARE(ui.DirLabel->text(), shown);
    QCOMPARE(QAccessible::queryAccessibleInterface(ui.DirLabel)->text(QAccessible::Name), shown);
    const qsizetype laidOut = drawnLength(drawnText(ui.DirLabel));
    QVERIFY2(laidOut > 0 && laidOut < 4096, qPrintable(QString::number(laidOut)));
}

void TestSearchWindow::progressLinePaintsAsALabel_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inPart");  // laid out only as far as a few kilobytes
    QString deep;
    for (const std::string& name : longNames(300)) deep += '/' + QString::fromStdString(name);
    const QString hebrew = QString::fromUtf8("/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    QTest::newRow("ordinary path") << "/home/me/src/main.c" << true;
    QTest::newRow("very long path") << deep << true;
    QTest::newRow("right-to-left name deep inside") << deep + hebrew + "/a" << true;
    QTest::newRow("right-to-left name first") << hebrew + deep << false;
    QTest::newRow("line break deep inside") << deep + "/a\nb" << false;
    QTest::newRow("combining marks and wide characters")
        << "/" + QString::fromUtf8("e\xcc\x81\xe4\xb8\xad").repeated(5000) << true;
}

// The progress line paints pixel for pixel what a label of the toolkit
// paints for the same text, however little of it is laid out.
void TestSearchWindow::progressLinePaintsAsALabel() {
    QFETCH(QString, path);
    QFETCH(bool, inPart);
    TSearchForm form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel* line = form.form().DirLabel;
    line->setText("Searching:- " + path);
    QLabel label(line->parentWidget());
    label.setFont(line->font());
    label.setGeometry(line->geometry());
    label.setText(line->text());
    label.show();
    QCOMPARE(line->grab().toImage(), label.grab().toImage());
    QCOMPARE(drawnLength(drawnText(line)) < 4096, inPart);
}

// A file name is text, never markup: "<b>" in a name is shown, not obeyed.
void TestSearchWindow::progressLineShowsANameThatReadsAsMarkupAsItIs() {
    TestTree tree;
    tree.file("<b>bold<i>.txt");
    TSearchForm form({tree.path("*.txt")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    QString drawn;
    for (const DrawnRun& run : drawnText(form.form().DirLabel)) drawn += run.text;
    QVERIFY2(drawn.contains("<b>bold<i>.txt"), qPrintable(drawn));
}

void TestSearchWindow::resultListSelection() {
    TSearchForm form({});
    form.show();
    ResultListBox* list = form.form().ListBox;
    ResultListModel& lines = form.results();
    for (int i = 0; i < 1000; ++i) lines.append("/data/file" + std::to_string(i));
    QCOMPARE(list->rowCount(), 0);  // pending until shown
    lines.flush();
    QCOMPARE(list->rowCount(), 1000);
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(list->selectedCount(), 0);

    const int h = list->rowHeight();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 2 * h + h / 2));
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(list->selectedCount(), 1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 3);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), 999);
    // Scrolled so that the last row is in sight.
    const int top = list->verticalScrollBar()->value();
    QVERIFY(top <= 999 && 999 < top + list->viewport()->height() / h);
    QCOMPARE(list->rowAt(QPoint(5, (999 - top) * h + 1)), 999);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentRow(), 0);

    // Activating a row opens its entry, which names no file here: each
    // opening ends in the error box.
    ModalScript boxes;
    boxes.then([](QWidget* box) { box->close(); }).then([](QWidget* box) { box->close(); });
    QSignalSpy activated(list, &ResultListBox::rowActivated);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, h + h / 2));
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(activated.count(), 2);
    // Below the last line nothing is chosen.
    lines.clear();
    lines.append("/only");
    lines.flush();
    QCOMPARE(list->currentRow(), -1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 5 * h));
    QCOMPARE(activated.count(), 2);
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(boxes.stepsLeft(), 0);
    QCOMPARE(boxes.unexpected(), 0);
}

void TestSearchWindow::resultListKeepsBytesOfLongAndOddLines() {
    ResultListModel lines;
    const std::string huge(3 << 20, 'x');  // longer than the storage's chunks
    const std::string odd = "/tmp/caf\xe9\xff";
    lines.append("/a");
    lines.append(huge);
    lines.append(odd);
    for (int i = 0; i < 50000; ++i) lines.append("/d/" + std::to_string(i));
    QCOMPARE(lines.lineCount(), 50003);
    QCOMPARE(std::string(lines.line(0)), std::string("/a"));
    QCOMPARE(lines.line(1).size(), huge.size());
    QCOMPARE(std::string(lines.line(2)), odd);
    QCOMPARE(std::string(lines.line(50002)), std::string("/d/49999"));
    QCOMPARE(lines.line(50003).size(), std::size_t(0));
}

void TestSearchWindow::resultListIsReadableByScreenReaders() {
    TSearchForm form({});
    form.show();
    ResultListBox* list = form.form().ListBox;
    for (int i = 0; i < 100000; ++i) form.results().append("/data/f" + std::to_string(i));
    form.results().flush();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    QVERIFY(view);
    QCOMPARE(view->role(), QAccessible::List);
    QCOMPARE(view->childCount(), 100000);
    QAccessibleInterface* line = view->child(99999);
    QVERIFY(line && line->isValid());
    QCOMPARE(line->role(), QAccessible::ListItem);
    QCOMPARE(line->text(QAccessible::Name), QString("/data/f99999"));
    QCOMPARE(view->indexOfChild(line), 99999);
    QCOMPARE(line->parent(), view);
    QCOMPARE(view->child(99999), line);  // made once, then reused
    QVERIFY(!line->state().selected);
    list->setCurrentRow(99999);
    QVERIFY(line->state().selected);
    QVERIFY(!line->state().invisible);  // scrolled into view
    QCOMPARE(view->focusChild(), line);
    QVERIFY(!view->child(100000));
    form.results().clear();  // the lines' interfaces go with their lines
    QCOMPARE(view->childCount(), 0);
    QVERIFY(!view->focusChild());
}

// The horizontal range is the widest line in pixels, not the one with the most
// bytes: 100 "W" are far wider than 120 "i".
void TestSearchWindow::resultListScrollsToTheEndOfTheWidestLine() {
    TSearchForm form({});
    form.show();
    ResultListBox* list = form.form().ListBox;
    const QFontMetrics metrics(list->font());
    const std::string narrow(120, 'i');
    std::string cyrillic;  // 70 ZHE, not ASCII: measured by character
    for (int i = 0; i < 70; ++i) cyrillic += "\xd0\x96";
    for (const std::string& wide : {std::string(100, 'W'), cyrillic}) {
        form.results().clear();
        form.results().append(narrow);
        form.results().append(wide);
        form.results().append(narrow);
        form.results().flush();
        const int drawn = metrics.horizontalAdvance(QString::fromStdString(wide));
        QVERIFY(drawn > metrics.horizontalAdvance(QString::fromStdString(narrow)));
        const QScrollBar* bar = list->horizontalScrollBar();
        const int reach = bar->maximum() + list->viewport()->width();
        QVERIFY2(reach >= drawn && reach <= drawn + 20,
                 qPrintable(QString("reaches %1 of %2").arg(reach).arg(drawn)));
    }
}

void TestSearchWindow::dragDuringARun() {
    TestTree tree;
    // Enough of them that dispatches come after the first result, however
    // fast the machine reads.
    makeSlowDirectories(tree, 30);
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ResultListBox* list = ui.ListBox;
    form.show();
    ui.IncludeSubsCheckBox->setChecked(true);
    std::string dragged;
    bool draggedWhileRunning = false;
    connect(list, &ResultListBox::startDrag, &form, [&](ResultDragData& data) {
        dragged = data.SourceFileName;
        draggedWhileRunning = form.searchRunning();
    });
    onEachDispatch(&form, [&](int) {
        if (!dragged.empty() || form.results().lineCount() == 0) return;
        pressMoveRelease(list->viewport(), QPoint(20, list->rowHeight() / 2), QPoint(0, 40));
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(draggedWhileRunning);
    QCOMPARE(dragged, tree.path("d100/hit.txt"));
    QCOMPARE(form.results().lineCount(), 30);  // and the run went on to its end
}

// The result list's menu opens over a running search without holding it up:
// the run goes on to its end while the menu is open, and Copy then copies the
// entry the right press selected.
void TestSearchWindow::resultMenuDuringARun() {
    TestTree tree;
    // As in dragDuringARun: dispatches come after the first result.
    makeSlowDirectories(tree, 30);
    TSearchForm form({tree.root(), "needle"});
    Ui::SearchForm& ui = form.form();
    ResultListBox* list = ui.ListBox;
    form.show();
    ui.IncludeSubsCheckBox->setChecked(true);
    QMenu* menu = form.findChild<QMenu*>("ResultPopupMenu");
    QVERIFY(menu);
    bool asked = false;
    bool openedWhileRunning = false;
    onEachDispatch(&form, [&](int) {
        if (asked || !form.searchRunning() || form.results().lineCount() == 0) return;
        asked = true;
        // A menu that held the run up would stay open until this closes it.
        QTimer::singleShot(10000, menu, &QMenu::close);
        const QPoint at(20, list->rowHeight() / 2);
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent open(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &open);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
        openedWhileRunning = menu->isVisible();
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(openedWhileRunning);
    QVERIFY(menu->isVisible());
    QCOMPARE(form.results().lineCount(), 30);
    QCOMPARE(list->currentRow(), 0);
    menu->findChild<QAction*>("ResultCopyMI")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("text/uri-list"),
             fileUrl(tree.path("d100/hit.txt")) + "\r\n");
}

// The entries of a field's drop-down list, top first.
static QStringList itemsOf(const QComboBox* field) {
    QStringList items;
    for (int i = 0; i < field->count(); ++i) items << field->itemText(i);
    return items;
}

void TestSearchWindow::historyOfTheSession_data() {
    // Each search: the File field (relative to the tree) and the Text field,
    // "|stop" when Stop is clicked during it.
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<QStringList>("fileList");  // relative to the tree
    QTest::addColumn<QStringList>("textList");

    QTest::newRow("newest first") << QStringList({"a*|one", "b*|two", "c*|three"})
                                  << QStringList({"c*", "b*", "a*"})
                                  << QStringList({"three", "two", "one"});
    QTest::newRow("an equal entry moves to the top")
        << QStringList({"a*|one", "b*|two", "a*|one", "a*|one"}) << QStringList({"a*", "b*"})
        << QStringList({"one", "two"});
    QTest::newRow("letter case tells entries apart")
        << QStringList({"a*|one", "a*|One"}) << QStringList({"a*"}) << QStringList({"One", "one"});
    QTest::newRow("an empty text is not added")
        << QStringList({"a*|", "b*|two", "|", "c*|"}) << QStringList({"c*", "b*", "a*"})
        << QStringList({"two"});
    QTest::newRow("a search that was stopped")
        << QStringList({"a*|one", "slow/*|needle|stop"}) << QStringList({"slow/*", "a*"})
        << QStringList({"needle", "one"});
    QStringList many, newest;
    for (int i = 0; i < 22; ++i) many << QString("f%1*|t%1").arg(i);
    for (int i = 21; i >= 2; --i) newest << QString("f%1*").arg(i);
    QStringList texts = newest;
    texts.replaceInStrings(QRegularExpression("^f(\\d+)\\*$"), "t\\1");
    QTest::newRow("at most 20") << many << newest << texts;
}

// Each search puts the File and Text fields' texts at the top of their
// drop-down lists, and leaves the fields as they are; choosing an entry
// fills the field. The lists start empty.
void TestSearchWindow::historyOfTheSession() {
    QFETCH(QStringList, searches);
    QFETCH(QStringList, fileList);
    QFETCH(QStringList, textList);
    TestTree tree;
    tree.file("a.txt", "one");
    // Enough to scan that a run lasts several dispatches on every core.
    for (int d = 0; d < 30; ++d) tree.sparse("slow/d" + std::to_string(100 + d) + "/big", 64 << 20);
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    QCOMPARE(ui.FileComboBox->count(), 0);
    QCOMPARE(ui.TextComboBox->count(), 0);
    ui.IncludeSubsCheckBox->setChecked(true);
    const QString root = QString::fromStdString(tree.root());
    for (const QString& search : searches) {
        const QStringList parts = search.split(u'|');
        const QString file = parts[0].isEmpty() ? QString() : root + parts[0];
        ui.FileComboBox->setEditText(file);
        ui.TextComboBox->setEditText(parts[1]);
        bool stopped = false;
        if (parts.size() > 2) {
            onEachDispatch(&form, [&](int n) {
                if (n == 1) {
                    stopped = true;
                    QTest::mouseClick(ui.StopButton, Qt::LeftButton);
                }
            });
        }
        QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
        QCOMPARE(stopped, parts.size() > 2);
        QCOMPARE(ui.FileComboBox->currentText(), file);
        QCOMPARE(ui.TextComboBox->currentText(), parts[1]);
    }
    QStringList files = itemsOf(ui.FileComboBox);
    files.replaceInStrings(root, QString());
    QCOMPARE(files, fileList);
    QCOMPARE(itemsOf(ui.TextComboBox), textList);

    // Chosen from the list, an entry fills its field.
    ui.FileComboBox->setEditText("typed");
    ui.FileComboBox->setCurrentIndex(-1);
    QTest::keyClick(ui.FileComboBox, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(ui.FileComboBox->view()->isVisible());
    const int last = ui.FileComboBox->count() - 1;
    ui.FileComboBox->view()->setCurrentIndex(ui.FileComboBox->model()->index(last, 0));
    QTest::keyClick(ui.FileComboBox->view(), Qt::Key_Return);
    QCOMPARE(ui.FileComboBox->currentText(), root + fileList.last());
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
