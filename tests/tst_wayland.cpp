// The windows as a native Wayland client: a search, a found file opened in
// the editor window, the About box and the Description window, all closed
// again; the fixed-size windows maximized by the title bar the toolkit
// draws, with the real pointer, and by the compositor's own keys; and a found
// file dragged onto a terminal. Run by check-wayland.sh on a Weston of its own
// with a seat, which fails the run on any message the toolkit writes to
// standard error.

#include <qpa/qplatformwindow.h>

#include <QAction>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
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
    void onlyTheWatchedWindowsEventsSeen();
    void dragAFoundFileOntoATerminal();

private:
    // As main() has it: handed the search window and the editor-selection
    // dialog, and each About dialog the search window makes.
    FixedSizeWindowsUnmaximized m_fixedSizeWindowsUnmaximized;
    void watchFixedSizeWindows(TSearchForm& form);
};

void TestWayland::watchFixedSizeWindows(TSearchForm& form) {
    m_fixedSizeWindowsUnmaximized.watch(&form);
    connect(&form, &TSearchForm::aboutDialogMade, &m_fixedSizeWindowsUnmaximized,
            &FixedSizeWindowsUnmaximized::watch);
}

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
    watchFixedSizeWindows(form);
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
    watchFixedSizeWindows(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    const QString found = QString::fromStdString(tree.path("found.txt"));
    QTRY_VERIFY(listedEntries(form).contains(found));

    // The About box as Help, About makes and shows it; the dialog as main()
    // makes it.
    QPointer<QDialog> about;
    std::unique_ptr<QDialog> pick;
    if (window == "About box") {
        form.form().AboutMI->trigger();
        for (TAboutDialog* made : form.findChildren<TAboutDialog*>())
            if (made->isVisible()) about = made;
        QVERIFY(about);
    }
    if (window == "Select editor") {
        auto made = std::make_unique<TPickEditorDialog>(false, &form);
        m_fixedSizeWindowsUnmaximized.watch(made.get());
        made->form().EditBox->setFocus();
        made->show();
        pick = std::move(made);
    }
    QWidget& shown = about  ? static_cast<QWidget&>(*about)
                     : pick ? static_cast<QWidget&>(*pick)
                            : static_cast<QWidget&>(form);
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

// The workaround watches the windows it is handed and what serves them (the
// window's QWindow, the plugin's object for it), not every object of the
// application: an editor window beside them goes by unseen.
void TestWayland::onlyTheWatchedWindowsEventsSeen() {
    class Seeing : public FixedSizeWindowsUnmaximized {
    public:
        // By their classes as they were seen: some are gone by now.
        QHash<QObject*, QByteArray> seen;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (!seen.contains(watched)) seen.insert(watched, watched->metaObject()->className());
            return FixedSizeWindowsUnmaximized::eventFilter(watched, event);
        }
    } seeing;
    TestTree tree;
    tree.file("found.txt", "a needle\n");
    TSearchForm form({tree.path("*.txt"), "needle"});
    seeing.watch(&form);
    TEditorForm editor;
    form.show();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    QTRY_VERIFY(!listedEntries(form).isEmpty());
    editor.update();
    QTest::qWait(200);

    QWindow* window = form.windowHandle();
    auto* platformObject = dynamic_cast<QObject*>(window->handle());
    QVERIFY(platformObject);
    // The configures reach the plugin's object as queued calls.
    QVERIFY(seeing.seen.contains(window));
    QVERIFY(seeing.seen.contains(platformObject));
    QHash<QObject*, QByteArray> others = seeing.seen;
    for (QObject* watched :
         {static_cast<QObject*>(&form), static_cast<QObject*>(window), platformObject})
        others.remove(watched);
    QVERIFY2(others.isEmpty(),
             QList<QByteArray>(others.cbegin(), others.cend()).join(", ").constData());
}

// weston-terminal takes dropped text as text/plain;charset=utf-8 alone, and
// Wayland offers a target only the types the drag names. Dragged with the
// real pointer, a found file reaches the terminal's program as its path.
void TestWayland::dragAFoundFileOntoATerminal() {
    WestonSeat pointer;
    QVERIFY2(pointer.available(), "WESTON_X11_DISPLAY names no display for the pointer");
    const QString terminalProgram = QStandardPaths::findExecutable("weston-terminal");
    if (terminalProgram.isEmpty()) QSKIP("weston-terminal is missing (apt-get install weston)");

    TestTree tree;
    const std::string name = "my caf\xe9.txt";  // a blank, and a byte that is not UTF-8
    tree.file(name);
    // The temporary folder cannot remove a name it cannot decode.
    const auto removeFile = qScopeGuard([&] { std::remove(tree.path(name).c_str()); });
    // What cannot be text arrives as U+FFFD.
    const QByteArray text = QByteArray::fromStdString(tree.path("my caf\xef\xbf\xbd.txt"));
    // The terminal's program: what the terminal writes to it, byte for byte.
    const QString ready = QString::fromStdString(tree.path("ready"));
    const QString received = QString::fromStdString(tree.path("received"));
    tree.file("shell.sh", QString("#!/bin/sh\nstty raw -echo\n: > '%1'\nexec head -c %2 > '%3'\n")
                              .arg(ready)
                              .arg(text.size())
                              .arg(received)
                              .toStdString());
    QVERIFY(QFile::setPermissions(QString::fromStdString(tree.path("shell.sh")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    // Maximized, so that some of it is in sight beside the search window,
    // which comes up over it.
    QProcess terminal;
    terminal.setStandardOutputFile(QProcess::nullDevice());
    terminal.setStandardErrorFile(QProcess::nullDevice());
    terminal.start(terminalProgram,
                   {"--maximized", "--shell=" + QString::fromStdString(tree.path("shell.sh"))});
    QVERIFY(terminal.waitForStarted());
    const auto endTerminal = qScopeGuard([&] {
        terminal.kill();
        terminal.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);

    TSearchForm form({tree.path("*.txt")});
    watchFixedSizeWindows(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    ResultListBox* list = form.form().ListBox;
    QTRY_COMPARE(list->rowCount(), 1);
    const std::optional<QPoint> origin = pointer.surfaceOrigin(*form.windowHandle());
    QVERIFY2(origin, "the pointer never came over the window");
    const QMargins frame = form.windowHandle()->frameMargins();
    const QRect window(*origin, form.size().grownBy(frame));
    const QPoint row = *origin + QPoint(frame.left(), frame.top()) +
                       list->viewport()->mapTo(&form, QPoint(40, list->rowHeight() / 2));
    pointer.moveTo(row);
    pointer.press();
    QTRY_COMPARE(list->currentRow(), 0);

    // The drag runs an event loop of its own from the first motion on. Wayland
    // tells no window's place: the pointer goes over the output beside the
    // search window until a target takes the drag, and is let go there.
    bool accepted = false, released = false;
    connect(list, &ResultListBox::startDrag, this, [&](ResultDragData&) {
        QTimer::singleShot(0, list, [&] {
            if (QDrag* drag = list->findChild<QDrag*>())
                connect(drag, &QDrag::actionChanged, list, [&](Qt::DropAction action) {
                    if (action == Qt::CopyAction) accepted = true;
                });
            const QRect output = form.screen()->geometry();
            for (int y = output.top() + 60; !accepted && y < output.bottom(); y += 60)
                for (int x = output.left() + 30; !accepted && x < output.right(); x += 60) {
                    if (window.adjusted(-10, -10, 10, 10).contains(x, y)) continue;
                    pointer.moveTo({x, y});
                    QTest::qWait(40);
                }
            pointer.release();
            released = true;
        });
    });
    pointer.moveTo(row + QPoint(30, 0));
    QTRY_VERIFY_WITH_TIMEOUT(released, 60000);
    QVERIFY2(accepted, "no target took the drag");
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received).size(), qint64(text.size()), 10000);
    QFile arrived(received);
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), text);
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
