// The windows as a native Wayland client: a search, a found file opened in
// the editor window, the About box and the Description window, all closed
// again. Run by check-wayland.sh
// on a headless Weston of its own, which fails the run on any message the
// toolkit writes to standard error.

#include <QAction>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "ListedEntries.h"
#include "ResultListBox.h"
#include "TAboutDialog.h"
#include "TDescriptionForm.h"
#include "TEditorForm.h"
#include "TSearchForm.h"
#include "TestTree.h"

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void searchViewAboutAndDescription();
};

void TestWayland::initTestCase() {
    // The toolkit's messages go to standard error as in the program, not
    // into the test log, so that the script sees every one of them.
    qInstallMessageHandler(nullptr);
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
}

void TestWayland::searchViewAboutAndDescription() {
    TestTree tree;
    tree.file("found.txt", "a needle\n");
    tree.file("other.txt", "hay\n");
    TSearchForm form({tree.path("*.txt"), "needle"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    const QString found = QString::fromStdString(tree.path("found.txt"));
    QTRY_VERIFY2(listedEntries(form).contains(found), qPrintable(listedEntries(form).join('\n')));
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(static_cast<int>(listedEntries(form).indexOf(found)));

    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    const QList<TEditorForm*> editors = form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(editors.size(), 1);
    QPointer<TEditorForm> editor = editors.first();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QTRY_COMPARE(editor->form().Editor->toPlainText(), QString("a needle\n"));

    // Wayland leaves the placing of windows to the compositor: the About box
    // and the Description window ask for the centre of the screen, the
    // latter to be raised too, and are shown wherever they are put.
    form.form().AboutMI->trigger();
    QList<TAboutDialog*> abouts;
    for (TAboutDialog* about : form.findChildren<TAboutDialog*>())
        if (about->isVisible()) abouts << about;
    QCOMPARE(abouts.size(), 1);
    QPointer<TAboutDialog> about = abouts.first();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QTest::mouseClick(about->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    QTRY_VERIFY(!about || !about->isVisible());

    TDescriptionForm description;
    form.setDescriptionForm(&description);
    form.form().DescriptionMI->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&description));
    form.form().ToDoMI->trigger();
    description.close();

    editor->close();
    QTRY_VERIFY(!editor || !editor->isVisible());
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
