// Opening found files from the real search window: the View button, a
// double-click and Enter open the selected entry in a new editor window; a
// file that cannot be read is reported and opens nothing.

#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "ListedEntries.h"
#include "ModalScript.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// Children come in the order they were added, so the list follows the order of opening. An editor
// counts for as long as it stays a child of the form.
QList<TEditorForm*> editorsOf(TSearchForm& form) {
    return form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly);
}

// Callers read the results as soon as this returns, so they rely on the click lasting until the
// run has ended. Timers still fire meanwhile, which openingDuringARunningSearch needs.
void search(TSearchForm& form) { QTest::mouseClick(form.form().SearchButton, Qt::LeftButton); }

// Compares the raw bytes of the entry, not its displayed text, so a name that is not UTF-8 is told
// from one that merely looks the same. Gives the first match, or -1 when there is none.
int rowOf(TSearchForm& form, const std::string& entry) {
    for (int row = 0; row < form.results().lineCount(); ++row)
        if (form.results().line(row) == entry) return row;
    return -1;
}

// In viewport coordinates, for a list that is not scrolled and has rows of one height: with rows
// 18 pixels high, row 2 gives y = 2 * 18 + 9 = 45.
QPoint rowCentre(TSearchForm& form, int row) {
    const int height = form.form().ListBox->rowHeight();
    return QPoint(20, row * height + height / 2);
}

// Permissions as an unprivileged user sees them, while this object lives.
class AsNobody {
public:
    // Root may read a file whatever its mode, so a permission test needs another user. Just the
    // effective user changes; the real one stays root, which is what lets the destructor switch
    // back. For a user other than root this does nothing.
    AsNobody() : m_switched(::geteuid() == 0) {
        if (m_switched && ::seteuid(65534) != 0) m_switched = false;
    }
    // A destructor cannot report a failed test, and the tests after it would run on with the
    // lesser rights, so a failure is at least printed.
    ~AsNobody() {
        if (m_switched && ::seteuid(0) != 0) std::perror("seteuid");
    }

private:
    // True only while there is a switch to undo.
    bool m_switched;
};

}  // namespace

class TestOpening : public QObject {
    Q_OBJECT
private slots:
    void viewDoubleClickEnterAndViewItemOpenNewWindows();
    void nothingSelectedOpensNothing();
    void nameThatIsNotUtf8OpensUnderItsRealName();
    void openingDuringARunningSearch();
    void entryLongerThanTheSystemTakesAtOnce();
    void unreadableEntries_data();
    void unreadableEntries();
};

void TestOpening::viewDoubleClickEnterAndViewItemOpenNewWindows() {
    TestTree tree;
    tree.file("a.txt", "alpha\n");
    tree.file("b.txt", "beta\n");
    TSearchForm form({tree.path("*.txt")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    search(form);
    ResultListBox* list = form.form().ListBox;
    const int b = rowOf(form, tree.path("b.txt"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(form, b));
    QCOMPARE(list->currentRow(), b);

    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QCOMPARE(editorsOf(form).size(), 2);  // two windows on the same file
    const int a = rowOf(form, tree.path("a.txt"));
    // The double-click also moves the selection from b to a, and the Enter key and menu item below
    // act on that selection.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(form, a));
    QCOMPARE(list->currentRow(), a);
    QTest::keyClick(list, Qt::Key_Return);
    // The View item of the list's menu does what the View button does.
    QAction* viewItem = form.findChild<QAction*>("ResultViewMI");
    QVERIFY(viewItem);
    viewItem->trigger();
    const QList<TEditorForm*> editors = editorsOf(form);
    QCOMPARE(editors.size(), 5);

    QStringList opened;
    for (TEditorForm* editor : editors) {
        QVERIFY(editor->isVisible());
        QVERIFY(editor->isWindow());
        opened << editor->windowTitle() + ": " + editor->form().Editor->toPlainText();
    }
    const QString titleA = QString::fromStdString("Ferrit - " + tree.path("a.txt"));
    const QString titleB = QString::fromStdString("Ferrit - " + tree.path("b.txt"));
    QCOMPARE(opened, QStringList({titleB + ": beta\n", titleB + ": beta\n", titleA + ": alpha\n",
                                  titleA + ": alpha\n", titleA + ": alpha\n"}));
    // Closing one leaves the others.
    editors.first()->close();
    // A closed window may stay a child of the form until events have been handled, so the count is
    // polled rather than read once.
    QTRY_COMPARE(editorsOf(form).size(), 4);
}

// Tries View on an empty list first, then View and Enter on a filled list with no current row.
void TestOpening::nothingSelectedOpensNothing() {
    TestTree tree;
    tree.file("a.txt", "alpha\n");
    TSearchForm form({tree.path("*.txt")});
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);  // an empty list
    search(form);
    // The steps below mean something only if a search leaves no row selected.
    QCOMPARE(form.form().ListBox->currentRow(), -1);
    ModalScript script;
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QTest::keyClick(form.form().ListBox, Qt::Key_Return);
    QVERIFY(editorsOf(form).isEmpty());
    QCOMPARE(script.unexpected(), 0);
}

void TestOpening::nameThatIsNotUtf8OpensUnderItsRealName() {
    TestTree tree;
    // The byte e9 followed by a dot is not valid UTF-8 and is decoded as U+FFFD, whose own UTF-8
    // form is ef bf bd. The second file bears exactly that name, so a path that went through a
    // QString on its way to the editor would open the wrong text.
    const std::string name = "caf\xe9.txt";
    tree.file(name, "the real one\n");
    tree.file("caf\xef\xbf\xbd.txt", "the name it is shown as\n");
    TSearchForm form({tree.path("caf*")});
    search(form);
    form.form().ListBox->setCurrentRow(rowOf(form, tree.path(name)));
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QCOMPARE(editorsOf(form).size(), 1);
    QCOMPARE(editorsOf(form).first()->form().Editor->toPlainText(), QString("the real one\n"));
}

void TestOpening::openingDuringARunningSearch() {
    TestTree tree;
    tree.file("a/first.txt", "first\n");
    // Enough to scan that the run lasts several dispatches on every core.
    for (int d = 0; d < 60; ++d) {
        // Counting from 100 gives b100 to b159, names of equal length that sort in numeric order.
        std::string dir = "b";
        dir += std::to_string(100 + d);
        // 64 << 20 is 64 MiB, so the 60 directories give the search 3,840 MiB to scan.
        tree.sparse(dir + "/big", 64 << 20);
        tree.file(dir + "/hit.txt", "needle\n");
    }
    tree.file("a/hit.txt", "needle\n");
    TSearchForm form({tree.root(), "needle"});
    form.show();
    form.form().IncludeSubsCheckBox->setChecked(true);
    bool opened = false;
    QTimer during;
    // An interval of 0 fires each time the event loop has nothing else waiting, so the check runs
    // often while the search handles events.
    during.setInterval(0);
    connect(&during, &QTimer::timeout, &form, [&] {
        // Acts once, while the search is running and at least three lines are in, so that row 0
        // exists to be clicked.
        if (opened || !form.searchRunning() || form.results().lineCount() < 3) return;
        opened = true;
        // As a user does it: a click on the row (which brings the list up to
        // date first), then on View.
        QTest::mouseClick(form.form().ListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                          rowCentre(form, 0));
        QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    });
    // Has to start before the search, because the click on Search does not return until the run is
    // over.
    during.start();
    search(form);
    // Fails too when the search ended before the timer saw three lines; the checks below would
    // then prove nothing about a running search.
    QVERIFY(opened);
    QCOMPARE(editorsOf(form).size(), 1);
    QCOMPARE(editorsOf(form).first()->form().Editor->toPlainText(), QString("needle\n"));
    // One hit in each of the 60 directories and one in a; first.txt lacks the text. Opening a file
    // midway must not lose any.
    QCOMPARE(form.results().lineCount(), 61);
    QVERIFY(form.form().ResultLabel->text().startsWith("61 matches found."));
}

// Thirty names of 200 bytes, each with a separator, make 30 * 201 = 6,030 bytes before the root
// and file name are added. Each name is within the usual limit of 255, but the whole exceeds the
// 4,096 that Linux takes in one path.
void TestOpening::entryLongerThanTheSystemTakesAtOnce() {
    TestTree tree;
    tree.chain("", std::vector<std::string>(30, std::string(200, 'd')), 30, "f.txt");
    TSearchForm form({tree.path("*.txt")});
    form.form().IncludeSubsCheckBox->setChecked(true);
    search(form);
    QCOMPARE(form.results().lineCount(), 1);
    QVERIFY(form.results().line(0).size() > 6000);
    ModalScript script;
    form.form().ListBox->setCurrentRow(0);
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QCOMPARE(editorsOf(form).size(), 1);
    QCOMPARE(script.unexpected(), 0);
}

void TestOpening::unreadableEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no read permission") << "private"
                                        << "Permission denied";
    QTest::newRow("deleted since the search") << "deleted"
                                              << "No such file or directory";
    QTest::newRow("a directory now") << "directory"
                                     << "Is a directory";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    QTest::newRow("a FIFO, which would block") << "fifo"
                                               << "Not a regular file";
    QTest::newRow("the line the editor choice appends") << "choice line"
                                                        << "No such file or directory";
}

// The FIFO and the file without permissions are in place before the search; deletion and the
// change to a directory come after it, so that the list still holds an entry that was a file when
// found.
void TestOpening::unreadableEntries() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestTree tree;
    // When the test runs as root, the click on View is made as user 65534, who must be able to
    // reach the entry; otherwise the other kinds could end in "Permission denied" too.
    tree.openToOthers();
    tree.file("x", "text\n");
    if (kind == "fifo") {
        ::unlink(tree.path("x").c_str());
        tree.fifo("x");
    }
    if (kind == "private") tree.chmod("x", 0);  // to its owner too, unless root
    TSearchForm form({tree.path("*")});
    // Declared after form so that it is destroyed first: a Qt parent deletes the children it still
    // has, and this dialog is on the stack.
    TPickEditorDialog pick(form.useInternalEditor(), &form);
    form.setPickEditorDialog(&pick);
    search(form);
    std::string entry = tree.path("x");
    if (kind == "deleted") ::unlink(entry.c_str());
    if (kind == "directory") {
        ::unlink(entry.c_str());
        tree.dir("x");
    }
    ModalScript script;
    if (kind == "choice line") {
        // Queued before the trigger below, since a modal dialog holds up that call until it is
        // answered.
        script.then([](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("OkBitBtn"), Qt::LeftButton);
        });
        form.form().ExternalEditorMI->trigger();
        // This line in the list is no path, yet View tries it as one, hence the expected "No such
        // file or directory".
        entry = "Using internal editor";
    }
    // Taken after the choice line is in the list, so the comparison at the end shows what the
    // failed opening alone changed.
    const QStringList listed = listedEntries(form);
    const QString summary = form.form().ResultLabel->text();
    form.form().ListBox->setCurrentRow(rowOf(form, entry));
    // rowOf gives -1 for an entry that is not listed; View would then open nothing and show no
    // box.
    QVERIFY(form.form().ListBox->currentRow() >= 0);

    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    // The values are copied out because the box may be gone once the click returns. A QVERIFY that
    // fails in here leaves just this lambda, and the empty title then fails the comparison below.
    script.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        box->close();
    });
    {
        // The braces limit the lesser rights to the click, so the checks and the removal of the
        // tree run as the original user.
        const AsNobody rights;
        QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    }
    // Shows that the box did appear; without it the queued step would still be waiting.
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(title, QString("Error"));
    QCOMPARE(text, QString::fromStdString("Cannot open " + entry + ": ") + reason);
    QCOMPARE(format, Qt::PlainText);  // a name that looks like markup shows as it is
    QVERIFY(editorsOf(form).isEmpty());
    QCOMPARE(listedEntries(form), listed);
    QCOMPARE(form.form().ResultLabel->text(), summary);
    QCOMPARE(script.unexpected(), 0);
}

// Unlike the guiless main, this one creates a QApplication, which widgets need.
QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
