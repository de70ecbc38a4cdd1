// A failure while scanning a file's contents, in the real search window: the
// "Error" box, its text and buttons; Abort ends the program in the middle of
// a recursive run, Ignore goes on with the next entry. Memory that the walk
// itself cannot have ends the run with a box that offers nothing to go on.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <new>

#include "FileReader.h"
#include "ListedEntries.h"
#include "ResultListModel.h"
#include "TSearchForm.h"
#include "TestTree.h"
#include "ThreadedWalk.h"

namespace {

struct BoxSeen {
    int shown = 0;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
};

// Answers every message box that comes up with the button captioned `caption`
// (or, so that a wrong box cannot hang the test, its first button).
void answerBoxes(QObject* owner, const QString& caption, BoxSeen& seen) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, owner, [caption, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        ++seen.shown;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.buttons.clear();
        // In the order shown, left to right.
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QAbstractButton* chosen = buttons.value(0);
        for (QAbstractButton* button : buttons) {
            seen.buttons << button->text();
            if (button->text() == caption) chosen = button;
        }
        if (chosen != nullptr) QTest::mouseClick(chosen, Qt::LeftButton);
    });
    timer->start();
}

}  // namespace

class TestScanError : public QObject {
    Q_OBJECT
private slots:
    void errorBox_data();
    void errorBox();
    void walkThatCannotGoOn();
};

void TestScanError::errorBox_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("results");  // relative to the tree
    QTest::addColumn<QString>("summary");      // the summary line's start
    QTest::addColumn<bool>("windowStaysOpen");
    QTest::newRow("Abort") << "&Abort" << QStringList{"a.txt"}
                           << "1 match found. 2 files in 2 directories searched in" << false;
    QTest::newRow("Ignore") << "&Ignore" << QStringList{"a.txt", "sub/c.txt", "sub2/d.txt"}
                            << "3 matches found. 4 files in 3 directories searched in" << true;
}

void TestScanError::errorBox() {
    QFETCH(QString, answer);
    QFETCH(QStringList, results);
    QFETCH(QString, summary);
    QFETCH(bool, windowStaysOpen);
    TestTree tree;
    tree.file("a.txt", "needle");
    const std::string bad = "b\u00e4d.txt";  // the box shows the name decoded
    tree.file("sub/" + bad, "needle");
    tree.file("sub/c.txt", "needle");
    tree.file("sub2/d.txt", "needle");
    FileReader::setFaultHook([bad](std::string_view name) {
        if (name == bad) throw std::bad_alloc();
    });

    TSearchForm form({tree.path("*.txt"), "needle"});
    Ui::SearchForm& ui = form.form();
    form.show();
    ui.IncludeSubsCheckBox->setChecked(true);
    BoxSeen seen;
    answerBoxes(&form, answer, seen);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    FileReader::setFaultHook({});

    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, QString("Error"));
    QCOMPARE(seen.text,
             "An error occurred searching " + QString::fromStdString(tree.path("sub/" + bad)));
    QCOMPARE(seen.format, Qt::PlainText);  // a name that looks like markup shows as it is
    QCOMPARE(seen.buttons, QStringList({"&Abort", "&Ignore"}));

    QStringList expected;
    for (const QString& r : results) expected << QString::fromStdString(tree.root()) + r;
    QCOMPARE(listedEntries(form), expected);
    QVERIFY2(ui.ResultLabel->text().startsWith(summary), qPrintable(ui.ResultLabel->text()));
    QVERIFY(!form.searchRunning());
    QCOMPARE(form.isVisible(), windowStaysOpen);
}

// The walk has no memory of its own left on entering sub/: what was found
// before stays listed, the box says that the search stopped there and offers
// OK alone (there is nothing to Ignore and go on with), the summary says the
// search is not complete, and the window stays.
void TestScanError::walkThatCannotGoOn() {
    TestTree tree;
    for (const char* name : {"a.txt", "sub/b.txt", "z/c.txt"}) tree.file(name, "needle");
    ThreadedWalk::setEnteringHook([](const std::string& directory) {
        if (directory.ends_with("/sub/")) throw std::bad_alloc();
    });
    TSearchForm form({tree.path("*.txt"), "needle"});
    Ui::SearchForm& ui = form.form();
    form.show();
    ui.IncludeSubsCheckBox->setChecked(true);
    BoxSeen seen;
    answerBoxes(&form, "OK", seen);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    ThreadedWalk::setEnteringHook({});

    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, QString("Error"));
    QCOMPARE(seen.text, "Not enough memory to go on: the search stopped at " +
                            QString::fromStdString(tree.path("sub/")));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.buttons, QStringList({"OK"}));
    QCOMPARE(listedEntries(form), QStringList{QString::fromStdString(tree.path("a.txt"))});
    const QString summary = ui.ResultLabel->text();
    QVERIFY2(summary.startsWith("1 match found. 1 file in 2 directories searched in") &&
                 summary.endsWith(" (incomplete)"),
             qPrintable(summary));
    QVERIFY(!form.searchRunning());
    QVERIFY(form.isVisible());
}

QTEST_MAIN(TestScanError)
#include "tst_scanerror.moc"
