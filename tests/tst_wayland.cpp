// The windows as a native Wayland client: a search, a found file opened in
// the editor window, the About box and the Description window, all closed
// again; and the fixed-size windows maximized by the title bar the toolkit
// draws, with the real pointer, and by the compositor's own keys. Run by
// check-wayland.sh on a Weston of its own with a seat, which fails the run on
// any message the toolkit writes to standard error.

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
#include "WestonSeat.h"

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
    QTest::addColumn<QString>("gesture");
    for (const char* window : {"search window", "About box", "Select editor"})
        for (const char* gesture : {"maximize button", "double click on the title",
                                    "compositor's maximize key", "compositor's fullscreen key"})
            QTest::addRow("%s, %s", window, gesture) << QString(window) << QString(gesture);
}

// The title bar's maximize button asks the compositor to maximize, whatever
// the window's flags say, and so may a double click on the title (Qt 6.4's
// takes it for two moves); Weston's Super+Shift+M maximizes the window with
// the keyboard's focus unasked, and Super+Shift+F makes it fullscreen. The
// window must come back at its size, and the program live on with its
// results, also once it draws again.
void TestWayland::fixedSizeWindowsStayTheirSize() {
    QFETCH(QString, window);
    QFETCH(QString, gesture);
    WestonSeat seat;
    QVERIFY2(seat.available(), "WESTON_X11_DISPLAY names no display for the pointer");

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

    Qt::WindowStates statesSeen;
    connect(&handle, &QWindow::windowStateChanged, this,
            [&](Qt::WindowState state) { statesSeen |= state; });
    const std::optional<QPoint> origin = seat.surfaceOrigin(handle);
    QVERIFY2(origin, "the pointer never came over the window");
    const bool byKey = gesture.startsWith("compositor's");
    const bool fullscreen = gesture == "compositor's fullscreen key";
    if (byKey) {
        // Weston's keys act on the window with the keyboard's focus.
        QTRY_VERIFY2(handle.isActive(), "the window never had the keyboard's focus");
        seat.pressKeys(fullscreen ? "super+shift+f" : "super+shift+m");
        QTRY_VERIFY2(statesSeen & (fullscreen ? Qt::WindowFullScreen : Qt::WindowMaximized),
                     "the compositor's key changed nothing");
    } else {
        // Qt 6.4's title bar: square buttons of 18 pixels, 5 apart, at the
        // right inside the frame and in the middle of its top margin;
        // maximize is the second from the right.
        const QMargins frame = handle.frameMargins();
        const bool doubleClickOnTitle = gesture == "double click on the title";
        const QPoint onTitle =
            doubleClickOnTitle ? QPoint(frame.left() + 40, frame.top() / 2)
                               : QPoint(frame.left() + fixed.width() - 18 - 5 - 9, frame.top() / 2);
        // Onto the spot by a motion, as a hand moves it.
        seat.moveTo(*origin + onTitle - QPoint(2, 2));
        seat.moveTo(*origin + onTitle);
        seat.click(doubleClickOnTitle ? 2 : 1);
        if (!doubleClickOnTitle)
            QTRY_VERIFY2(statesSeen & Qt::WindowMaximized, "the title bar asked for no maximize");
    }

    // Normal again at the fixed size (fullscreen may stay, at that size), and
    // still so once the compositor has had time to object to a surface that
    // did not obey it: the pointer goes on over the window as a hand does,
    // and the window draws new frames, which a compositor holding it to
    // another size refuses by ending the connection.
    const auto atFixedSize = [&] {
        return (fullscreen || !(handle.windowStates() & Qt::WindowMaximized)) &&
               shown.size() == fixed && handle.minimumSize() == fixed &&
               handle.maximumSize() == fixed;
    };
    QTRY_VERIFY(atFixedSize());
    for (int step = 0; step < 10; ++step) {
        seat.moveTo(*origin + QPoint(20 + 30 * step, 40 + 15 * step));
        shown.update();
        QTest::qWait(250);
    }
    QVERIFY(atFixedSize());
    QCOMPARE(shown.size(), fixed);
    QVERIFY(listedEntries(form).contains(found));
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
