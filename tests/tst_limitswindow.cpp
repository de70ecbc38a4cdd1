// The limits in the search window: the Options menu's ticks and the Limits
// window, driven by their object names.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "LimitsDialog.h"
#include "ListedEntries.h"
#include "ModalScript.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// Drives the Options menu's limit ticks and the Limits window through widgets found by object
// name, then checks which files a real search over a temporary tree lists. The modal window is
// handled by steps queued in a ModalScript before the menu item is triggered, since the trigger
// opens the window those steps act on. The last test opens LimitsDialog directly and checks how it
// refuses bad entries. Each test builds its own form and tree, so none depends on another. A name
// that is not found ends the whole run through qFatal, so callers use the pointer unchecked.
template <typename T>
T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no %s", name);
    return found;
}

void clickOk(QWidget* dialog) {
    child<QDialogButtonBox>(dialog, "")->button(QDialogButtonBox::Ok)->click();
}

QStringList relative(const TestTree& tree, const QStringList& paths) {
    QStringList shown;
    // Cuts by length alone, without checking that the path begins with the root. The expected
    // names have no leading slash, so the root's length must cover it.
    for (const QString& path : paths) shown << path.mid(int(tree.root().size()));
    return shown;
}

}  // namespace

class TestLimitsWindow : public QObject {
    Q_OBJECT
private slots:
    void everythingOffAtStartUp();
    void ticksLimitTheSearch();
    void limitsWindowSetsAndShows();
    void badEntriesTakeTheFocusBack_data();
    void badEntriesTakeTheFocusBack();
};

void TestLimitsWindow::everythingOffAtStartUp() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    for (QAction* tick : {ui.IgnoreNameCaseMI, ui.SkipHiddenMI, ui.OneFileSystemMI, ui.LimitsMI}) {
        QVERIFY(tick->isCheckable());
        QVERIFY2(!tick->isChecked(), qPrintable(tick->objectName()));
    }
    QCOMPARE(ui.IgnoreNameCaseMI->text(), QString("Ignore case in file names"));
    QCOMPARE(ui.SkipHiddenMI->text(), QString("Skip hidden files and folders"));
    QCOMPARE(ui.OneFileSystemMI->text(), QString("Stay on this file system"));
    QCOMPARE(ui.LimitsMI->text(), QString("Limits..."));
    // After the existing items and Search in archives, in this order.
    const QList<QAction*> items = ui.OptionsMI->actions();
    const qsizetype archives = items.indexOf(ui.ArchivesMI);
    // indexOf gives -1 for a missing item, which would turn the positions below into 1 and 4.
    QVERIFY(archives >= 0);
    // The offsets count every action in the menu: one sits between Search in archives and the
    // first tick, and three positions separate that tick from Limits.
    QCOMPARE(items.indexOf(ui.IgnoreNameCaseMI), archives + 2);
    QCOMPARE(items.indexOf(ui.LimitsMI), archives + 5);
}

void TestLimitsWindow::ticksLimitTheSearch() {
    TestTree tree;
    tree.file("a.TXT");
    tree.file(".b.txt");
    tree.file("c.txt");
    tree.file(".hid/d.txt");
    TSearchForm form({tree.path("*.txt")});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    // The comparison includes the order: files of the top folder come before those of the
    // subfolder. a.TXT is absent because names are still matched by case.
    QCOMPARE(relative(tree, listedEntries(form)), QStringList({".b.txt", "c.txt", ".hid/d.txt"}));

    ui.IgnoreNameCaseMI->trigger();
    ui.SkipHiddenMI->trigger();
    QVERIFY(ui.IgnoreNameCaseMI->isChecked() && ui.SkipHiddenMI->isChecked());
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    // Folding case gains a.TXT; skipping hidden entries loses .b.txt and, through its folder,
    // .hid/d.txt.
    QCOMPARE(relative(tree, listedEntries(form)), QStringList({"a.TXT", "c.txt"}));
}

void TestLimitsWindow::limitsWindowSetsAndShows() {
    TestTree tree;
    tree.file("small.txt", "x");
    // Exactly 2 KiB, so the minimum set below must include its own value. The two files in the
    // folders have the same size, so only the folder rule can drop them.
    tree.file("big.txt", std::string(2048, 'x'));
    tree.file("node_modules/m.txt", std::string(2048, 'x'));
    tree.file(".git/g.txt", std::string(2048, 'x'));
    TSearchForm form({tree.path("*.txt")});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);

    ModalScript script;
    // A failed QCOMPARE in a step returns from the lambda only, before the click that closes the
    // window.
    script.then([](QWidget* dialog) {
        QCOMPARE(dialog->objectName(), QString("LimitsDialog"));
        // Starts empty; one click offers the two usual folders.
        QCOMPARE(child<QListWidget>(dialog, "SkipFoldersList")->count(), 0);
        child<QPushButton>(dialog, "CommonSkipFoldersButton")->click();
        child<QLineEdit>(dialog, "MinSizeEdit")->setText("2");
        child<QComboBox>(dialog, "MinSizeUnit")->setCurrentIndex(1);  // KiB
        clickOk(dialog);
    });
    ui.LimitsMI->trigger();
    // Zero steps left shows that the window did open and the step was taken.
    QCOMPARE(script.stepsLeft(), 0);
    QVERIFY(ui.LimitsMI->isChecked());
    QCOMPARE(ui.LimitsMI->text(), QString("Limits (skip .git, node_modules; at least 2 KiB)..."));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QCOMPARE(relative(tree, listedEntries(form)), QStringList({"big.txt"}));

    // Cancel keeps what was set; emptied, the limits are off again.
    script.then([](QWidget* dialog) {
        QCOMPARE(child<QListWidget>(dialog, "SkipFoldersList")->count(), 2);
        // Typed only so that Cancel has a change to discard; the next step expects 2 again.
        child<QLineEdit>(dialog, "MinSizeEdit")->setText("7");
        child<QDialogButtonBox>(dialog, "")->button(QDialogButtonBox::Cancel)->click();
    });
    ui.LimitsMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    // Triggering a checkable action flips its tick, so this holds only if the tick is set again
    // from the limits after Cancel.
    QVERIFY(ui.LimitsMI->isChecked());
    QCOMPARE(ui.LimitsMI->text(), QString("Limits (skip .git, node_modules; at least 2 KiB)..."));
    script.then([](QWidget* dialog) {
        auto* list = child<QListWidget>(dialog, "SkipFoldersList");
        QCOMPARE(child<QLineEdit>(dialog, "MinSizeEdit")->text(), QString("2"));
        while (list->count() > 0) {
            // Row 0 is selected anew before each removal; the loop ends only because every click
            // shortens the list.
            list->setCurrentRow(0);
            child<QPushButton>(dialog, "RemoveSkipFolderButton")->click();
        }
        child<QLineEdit>(dialog, "MinSizeEdit")->clear();
        child<QLineEdit>(dialog, "MaxSizeEdit")->setText("1");
        clickOk(dialog);
    });
    ui.LimitsMI->trigger();
    QCOMPARE(ui.LimitsMI->text(), QString("Limits (at most 1 bytes)..."));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    // small.txt holds exactly 1 byte, so the maximum is inclusive too. The 2048-byte files fall to
    // the size limit, whatever the folder list holds.
    QCOMPARE(relative(tree, listedEntries(form)), QStringList({"small.txt"}));
    QCOMPARE(script.unexpected(), 0);
}

void TestLimitsWindow::badEntriesTakeTheFocusBack_data() {
    QTest::addColumn<QString>("atLeast");
    QTest::addColumn<QString>("atMost");
    QTest::addColumn<QString>("bad");  // the field the focus goes back to
    QTest::newRow("letters") << "ten"
                             << ""
                             << "MinSizeEdit";
    QTest::newRow("suffix") << "10k"
                            << ""
                            << "MinSizeEdit";
    QTest::newRow("negative") << ""
                              << "-1"
                              << "MaxSizeEdit";
    QTest::newRow("fraction") << ""
                              << "1.5"
                              << "MaxSizeEdit";
    // Twenty digits, beyond even an unsigned 64-bit integer, whose maximum is
    // 18446744073709551615.
    QTest::newRow("too large") << "99999999999999999999"
                               << ""
                               << "MinSizeEdit";
    // Both numbers are valid alone; only the pair is wrong, and the focus goes to the upper limit.
    QTest::newRow("least above most") << "5"
                                      << "4"
                                      << "MaxSizeEdit";
}

// A bad entry is never taken as no limit: OK leaves the window open with the
// focus at it, and leaving the field brings the focus back.
void TestLimitsWindow::badEntriesTakeTheFocusBack() {
    QFETCH(QString, atLeast);
    QFETCH(QString, atMost);
    QFETCH(QString, bad);
    QWidget owner;
    LimitsDialog dialog(&owner);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // focusWidget() reports only a widget of the active window, so the focus checks need the
    // activation finished.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* least = child<QLineEdit>(&dialog, "MinSizeEdit");
    auto* most = child<QLineEdit>(&dialog, "MaxSizeEdit");
    least->setText(atLeast);
    most->setText(atMost);
    QLineEdit* badField = child<QLineEdit>(&dialog, bad.toLatin1().constData());
    clickOk(&dialog);
    QVERIFY(dialog.isVisible());
    // A new QDialog's result is already Rejected, so it is the visibility check above that shows
    // OK did not close it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QTRY_COMPARE(QApplication::focusWidget(), badField);

    // True for every row but "least above most", where the 4 in the field is a valid entry by
    // itself.
    if (bad == "MinSizeEdit" || atLeast.isEmpty()) {
        // Leaving it for another control: the focus comes back.
        badField->setFocus();
        child<QLineEdit>(&dialog, "SkipFolderEdit")->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), badField);
    }
    badField->clear();
    // For the 5 and 4 pair, clearing only the maximum would leave a minimum of 5, and any() below
    // would be true.
    if (bad == "MaxSizeEdit" && !atLeast.isEmpty()) least->clear();
    clickOk(&dialog);
    // An empty field is accepted and means no limit, unlike an unreadable one.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.limits().any());
}

QTEST_MAIN(TestLimitsWindow)
#include "tst_limitswindow.moc"
