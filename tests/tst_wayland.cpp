// The windows as a native Wayland client: a search, a found file opened in
// the editor window, the About box and the Description window, all closed
// again; and the fixed-size windows asked to maximize by the title bar the
// toolkit draws, with the real pointer. Run by check-wayland.sh on a Weston
// of its own with a seat, which fails the run on any message the toolkit
// writes to standard error.

#include <QAction>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "FixedSizeWindowsUnmaximized.h"
#include "ListedEntries.h"
#include "ResultListBox.h"
#include "TAboutDialog.h"
#include "TDescriptionForm.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"
#include "TestTree.h"
#include "WestonPointer.h"

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void searchViewAboutAndDescription();
    void fixedSizeWindowsStayTheirSize_data();
    void fixedSizeWindowsStayTheirSize();

private:
    // As main() has it.
    FixedSizeWindowsUnmaximized m_fixedSizeWindowsUnmaximized;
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

void TestWayland::fixedSizeWindowsStayTheirSize_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("doubleClickOnTitle");
    for (const char* window : {"search window", "About box", "Select editor"}) {
        QTest::addRow("%s, maximize button", window) << QString(window) << false;
        QTest::addRow("%s, double click on the title", window) << QString(window) << true;
    }
}

// The title bar's maximize button asks the compositor to maximize, whatever
// the window's flags say, and so may a double click on the title (Qt 6.4's
// takes it for two moves); the window must come back at its size, and the
// program live on with its results.
void TestWayland::fixedSizeWindowsStayTheirSize() {
    QFETCH(QString, window);
    QFETCH(bool, doubleClickOnTitle);
    WestonPointer pointer;
    QVERIFY2(pointer.available(), "WESTON_X11_DISPLAY names no display for the pointer");

    TestTree tree;
    tree.file("found.txt", "a needle\n");
    TSearchForm form({tree.path("*.txt"), "needle"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    const QString found = QString::fromStdString(tree.path("found.txt"));
    QTRY_VERIFY(listedEntries(form).contains(found));

    std::unique_ptr<QDialog> dialog;
    if (window == "About box") dialog = std::make_unique<TAboutDialog>(&form);
    if (window == "Select editor") {
        auto pick = std::make_unique<TPickEditorDialog>(false, &form);
        pick->form().EditBox->setFocus();
        dialog = std::move(pick);
    }
    QWidget& shown = dialog ? static_cast<QWidget&>(*dialog) : form;
    if (dialog) dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    const QSize fixed = shown.size();
    QWindow& handle = *shown.windowHandle();
    QCOMPARE(handle.minimumSize(), handle.maximumSize());

    bool maximizeAsked = false;
    connect(&handle, &QWindow::windowStateChanged, this, [&](Qt::WindowState state) {
        if (state == Qt::WindowMaximized) maximizeAsked = true;
    });
    const std::optional<QPoint> origin = pointer.surfaceOrigin(handle);
    QVERIFY2(origin, "the pointer never came over the window");
    // Qt 6.4's title bar: square buttons of 18 pixels, 5 apart, at the right
    // inside the frame and in the middle of its top margin; maximize is the
    // second from the right.
    const QMargins frame = handle.frameMargins();
    const QPoint onTitle = doubleClickOnTitle
                               ? QPoint(frame.left() + 40, frame.top() / 2)
                               : QPoint(frame.left() + fixed.width() - 18 - 5 - 9, frame.top() / 2);
    // Onto the spot by a motion, as a hand moves it.
    pointer.moveTo(*origin + onTitle - QPoint(2, 2));
    pointer.moveTo(*origin + onTitle);
    pointer.click(doubleClickOnTitle ? 2 : 1);
    if (!doubleClickOnTitle) QTRY_VERIFY2(maximizeAsked, "the title bar asked for no maximize");

    // Normal again at the fixed size, and still so once the compositor has
    // had time to object to a surface that did not obey it.
    QTRY_VERIFY(!(handle.windowStates() & Qt::WindowMaximized) && shown.size() == fixed &&
                handle.minimumSize() == fixed);
    QTest::qWait(500);
    QVERIFY(!(handle.windowStates() & Qt::WindowMaximized));
    QCOMPARE(shown.size(), fixed);
    QCOMPARE(handle.minimumSize(), fixed);
    QCOMPARE(handle.maximumSize(), fixed);
    QVERIFY(listedEntries(form).contains(found));
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
