// Acting on a found file from the result list: the context menu (its items,
// their order and states, how it opens), Copy and Copy All with their keys,
// and type to find.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TSearchForm.h"

namespace {

// The centre of a row's height, 30 pixels in from the viewport's left edge. With rows 20 pixels
// high, row 2 gives y = 2 * 20 + 10 = 50. The row need not exist: menuOpens() passes 6 with at
// most three lines to get a point below them all. It counts from the top of the viewport, so the
// list must not be scrolled.
QPoint onRow(const ResultListBox* list, int row) {
    return QPoint(30, row * list->rowHeight() + list->rowHeight() / 2);
}

// A right press as the desktop delivers it: the press, then the context-menu
// event (which the toolkit makes of a right press on a window, not of one
// sent to a widget; tst_resultactions_xvfb gives the real one).
void rightClick(ResultListBox* list, QPoint at) {
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    // The event carries the point twice: in the viewport's coordinates, and on the screen.
    // sendEvent() returns only when the handler has, so the release below is reached only if
    // opening the menu does not block.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &menu);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

// Looks the menu up by object name anywhere below the form; null if there is none, which
// menuItems() checks.
QMenu* resultMenu(TSearchForm& form) { return form.findChild<QMenu*>("ResultPopupMenu"); }

// Searches the menu's own children, so an action shown in the menu but owned by another object
// would not be found.
QAction* item(TSearchForm& form, const char* name) {
    return resultMenu(form)->findChild<QAction*>(name);
}

// The window with `lines` in its list, shown and active.
void showWith(TSearchForm& form, const std::vector<std::string>& lines) {
    // Rows follow the order of `lines`, so a test can name a row by its index there. The paths
    // need not exist on disk.
    for (const std::string& line : lines) form.results().append(line);
    form.results().flush();
    form.show();
    QApplication::setActiveWindow(&form);
    // A failed QVERIFY returns from this helper only: the test is marked as failed but its caller
    // goes on, with the focus not set.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.form().ListBox->setFocus();
}

// The enabled items, by name, in the menu's order.
QStringList enabledItems(QMenu* menu) {
    QStringList names;
    // Object names, not the visible texts, so a reworded item does not disturb the tests of the
    // states.
    for (const QAction* a : menu->actions())
        if (!a->isSeparator() && a->isEnabled()) names << a->objectName();
    return names;
}

const QStringList AllItems = {"ResultViewMI",    "ResultOpenMI", "ResultFolderMI", "ResultCopyMI",
                              "ResultCopyAllMI", "ResultSortMI", "PrintListMI"};
// What a list with lines offers on no file.
const QStringList ListItems = {"ResultCopyAllMI", "ResultSortMI", "PrintListMI"};

}  // namespace

class TestResultActions : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void menuItems();
    void menuOpens_data();
    void menuOpens();
    void copyOffersTheFile_data();
    void copyOffersTheFile();
    void noFileActionsOnANote_data();
    void noFileActionsOnANote();
    void fileItemsShowTheThemesIcons();
    void copyAllOffersEveryLine();
    void copyKeysBelongToTheList();
    void laterCopyWinsOverCopyAll_data();
    void laterCopyWinsOverCopyAll();
    void typeToFind_data();
    void typeToFind();
    void typingChangesNoField();
};

// Runs after each test function and each data row, also after a failed one. Closing a popup can
// leave another one active, hence the loop until there is none. The clipboard is shared by the
// whole process: without clearing it, a copy that did nothing could pass on the text of the test
// before.
void TestResultActions::cleanup() {
    for (QWidget* popup = QApplication::activePopupWidget(); popup;
         popup = QApplication::activePopupWidget())
        popup->close();
    QGuiApplication::clipboard()->clear();
}

void TestResultActions::menuItems() {
    TSearchForm form({});
    QMenu* menu = resultMenu(form);
    QVERIFY(menu);
    QStringList items;
    for (const QAction* a : menu->actions())
        items << (a->isSeparator()
                      ? QString("---")
                      : a->objectName() + " \"" + a->text() + "\" " + a->shortcut().toString());
    QCOMPARE(
        items,
        QStringList({"ResultViewMI \"&View\" ", "ResultLinesMI \"Show &Matching Lines\" ",
                     "ResultOpenMI \"&Open with Default "
                     "Application\" ",
                     "ResultFolderMI \"Open Containing &Folder\" ", "---",
                     "ResultCopyMI \"&Copy\" Ctrl+C", "ResultCopyAllMI \"Copy &All\" Ctrl+Shift+C",
                     "---", "ResultSortMI \"&Sort by\" ", "---", "PrintListMI \"&Print...\" "}));
    QCOMPARE(menu->defaultAction(), item(form, "ResultViewMI"));  // shown bold
    // Screen readers name the menu and each item.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(!access->text(QAccessible::Name).isEmpty());
    QCOMPARE(access->childCount(), items.size());
    for (int i = 0; i < access->childCount(); ++i)
        if (items[i] != "---")
            QVERIFY2(!access->child(i)->text(QAccessible::Name).isEmpty(), qPrintable(items[i]));
}

void TestResultActions::menuOpens_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("selected");  // before the gesture; -1: none
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("right press on an unselected row")
        << 3 << 0 << "right press on row 2" << 2 << AllItems;
    QTest::newRow("right press below the rows keeps the selection")
        << 3 << 1 << "right press below" << 1 << AllItems;
    QTest::newRow("right press below the rows, nothing selected")
        << 3 << -1 << "right press below" << -1 << ListItems;
    QTest::newRow("Menu key") << 3 << 1 << "Menu" << 1 << AllItems;
    QTest::newRow("Shift+F10") << 3 << -1 << "Shift+F10" << -1 << ListItems;
    QTest::newRow("empty list") << 0 << -1 << "right press below" << -1 << QStringList();
}

void TestResultActions::menuOpens() {
    QFETCH(int, lines);
    QFETCH(int, selected);
    QFETCH(QString, gesture);
    QFETCH(int, selectedAfter);
    QFETCH(QStringList, enabled);
    TSearchForm form({});
    std::vector<std::string> entries;
    for (int i = 0; i < lines; ++i) entries.push_back("/data/file" + std::to_string(i));
    showWith(form, entries);
    ResultListBox* list = form.form().ListBox;
    // A row of -1 leaves nothing selected.
    list->setCurrentRow(selected);
    QMenu* menu = resultMenu(form);
    QVERIFY(!menu->isVisible());

    // The gesture texts must match the data rows exactly; whatever is not one of the first three
    // is sent as Shift+F10.
    if (gesture == "right press on row 2")
        rightClick(list, onRow(list, 2));
    else if (gesture == "right press below")
        rightClick(list, onRow(list, 6));
    else if (gesture == "Menu")
        QTest::keyClick(list, Qt::Key_Menu);
    else
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(list->currentRow(), selectedAfter);
    QCOMPARE(enabledItems(menu), enabled);
    // The same states hold for the keys with the menu closed.
    menu->close();
    QCOMPARE(enabledItems(menu), enabled);
}

void TestResultActions::copyOffersTheFile_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<bool>("byKey");  // Ctrl+C, else the menu item

    QTest::newRow("blanks, %, # and bytes that are not UTF-8")
        << QByteArray("/data/my file #2 100% caf\xe9.txt")
        << QByteArray("file:///data/my%20file%20%232%20100%25%20caf%E9.txt")
        << QString("/data/my file #2 100% caf\ufffd.txt") << true;
    QTest::newRow("from the menu") << QByteArray("/data/a.txt") << QByteArray("file:///data/a.txt")
                                   << QString("/data/a.txt") << false;
    QTest::newRow("relative entry, against the current directory")
        << QByteArray("src/a.c") << "file://" + QDir::currentPath().toUtf8() + "/src/a.c"
        << QDir::currentPath() + "/src/a.c" << true;
}

// What a paste finds: the URL as a drag carries it, the path as text, and
// the file as a file manager copies it.
void TestResultActions::copyOffersTheFile() {
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, url);
    QFETCH(QString, plain);
    QFETCH(bool, byKey);
    TSearchForm form({});
    showWith(form, {"/data/other.txt", entry.toStdString()});
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(1);
    if (byKey)
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    else
        item(form, "ResultCopyMI")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(),
             QStringList({"text/uri-list", "text/plain", "text/plain;charset=utf-8",
                          "x-special/gnome-copied-files"}));
    QCOMPARE(data->data("text/uri-list"), url + "\r\n");
    QCOMPARE(data->text(), plain);
    QCOMPARE(data->data("text/plain;charset=utf-8"), plain.toUtf8());
    QCOMPARE(data->data("x-special/gnome-copied-files"), "copy\n" + url);
    QCOMPARE(data->urls().size(), 1);
    QCOMPARE(data->urls().first().toEncoded(), url);
}

void TestResultActions::noFileActionsOnANote_data() {
    QTest::addColumn<QString>("note");
    QTest::newRow("Using internal editor") << "Using internal editor";
    QTest::newRow("an editor's name") << "/usr/bin/vi";
}

// The lines View and a double-click add name no found file: the items that
// act on a file are off there, and Ctrl+C leaves the clipboard alone. View
// and Copy All stay.
void TestResultActions::noFileActionsOnANote() {
    QFETCH(QString, note);
    TSearchForm form({});
    showWith(form, {"/data/a.txt"});
    form.results().appendNote(note.toStdString());
    form.results().flush();
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(1);
    rightClick(list, onRow(list, 1));
    QMenu* menu = resultMenu(form);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(enabledItems(menu),
             QStringList({"ResultViewMI", "ResultCopyAllMI", "ResultSortMI", "PrintListMI"}));
    menu->close();
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasUrls());
    QCOMPARE(list->currentRow(), 1);
    // Back on the result, they are on again.
    list->setCurrentRow(0);
    QCOMPARE(enabledItems(menu), AllItems);
}

// Where the desktop's icon theme has them, the items that act on a file show
// its icons: here a theme of the test's own.
void TestResultActions::fileItemsShowTheThemesIcons() {
    QTemporaryDir icons;
    QVERIFY(icons.isValid());
    const QString theme = icons.filePath("ferrit-test");
    QVERIFY(QDir().mkpath(theme + "/16x16/actions"));
    QFile index(theme + "/index.theme");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=ferrit-test\nDirectories=16x16/actions\n\n"
        "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    const QStringList names = {"document-open", "folder-open", "edit-copy"};
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    for (const QString& name : names)
        QVERIFY(square.save(theme + "/16x16/actions/" + name + ".png"));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeBefore = QIcon::themeName();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeBefore);
    });
    QIcon::setThemeSearchPaths({icons.path()});
    QIcon::setThemeName("ferrit-test");

    TSearchForm form({});
    QStringList shown;
    for (const char* name : {"ResultViewMI", "ResultLinesMI", "ResultOpenMI", "ResultFolderMI",
                             "ResultCopyMI", "ResultCopyAllMI"}) {
        const QIcon icon = item(form, name)->icon();
        shown << (icon.isNull() ? QString("-") : icon.name());
        if (!icon.isNull()) QVERIFY(!icon.pixmap(16).isNull());
    }
    QCOMPARE(shown, QStringList({"-", "-", "document-open", "folder-open", "edit-copy", "-"}));
}

void TestResultActions::copyAllOffersEveryLine() {
    TSearchForm form({});
    showWith(form, {"/data/b.txt", "/data/caf\xe9.txt", "rel/a.c"});
    // A note is a line of the list like the others, so Copy All must include it.
    form.results().appendNote("Using internal editor");
    form.results().flush();
    ResultListBox* list = form.form().ListBox;
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Lines are joined by single line breaks with none at the end. "rel/a.c" stays relative here,
    // whereas Copy makes such an entry absolute.
    const QString expected =
        "/data/b.txt\n/data/caf\ufffd.txt\nrel/a.c\nUsing internal editor";  // as the list shows
                                                                             // them
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList({"text/plain"}));
    // From the menu, with a line selected: all the same.
    QGuiApplication::clipboard()->clear();
    // Copy All must not narrow to the selected line. The clipboard was cleared just before, so the
    // text compared below can only come from this second copy.
    list->setCurrentRow(1);
    item(form, "ResultCopyAllMI")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

// In the other controls Ctrl+C is theirs; in the list without a selection
// it copies nothing.
void TestResultActions::copyKeysBelongToTheList() {
    TSearchForm form({"/data/*.txt"});
    showWith(form, {"/data/a.txt"});
    ResultListBox* list = form.form().ListBox;
    // A known text on the clipboard tells "copied nothing" from "copied something empty".
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));

    // With a line selected the list has something to copy, so the result shows which control took
    // the key: the field's pattern, not "/data/a.txt".
    list->setCurrentRow(0);
    QLineEdit* field = form.form().FileComboBox->lineEdit();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // A line edit copies only its selected text.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("/data/*.txt"));
}

void TestResultActions::laterCopyWinsOverCopyAll_data() {
    QTest::addColumn<QString>("later");
    QTest::newRow("Copy in the list") << "Copy";
    QTest::newRow("a copy in the Text field") << "field";
    QTest::newRow("anything else put on the clipboard") << "other";
}

// With the columns shown, Copy All fetches and formats the rows off the
// window's thread, which takes a while for a long list: a copy made after
// it began, in the list or anywhere else, is what the clipboard keeps. The
// window says the copy is being made, and its summary line comes back.
void TestResultActions::laterCopyWinsOverCopyAll() {
    QFETCH(QString, later);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    constexpr int Rows = 150'000;
    const std::string first = dir.filePath("a.txt").toStdString();
    std::vector<std::string> lines(Rows, dir.filePath("b.txt").toStdString());
    lines.front() = first;
    lines.back() = dir.filePath("gone.txt").toStdString();
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    showWith(form, lines);
    ui.TextComboBox->setEditText("typed");
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto copyAll = [&] {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    };

    // Alone, it copies every row once it is made.
    clipboard->clear();
    QElapsedTimer took;
    took.start();
    copyAll();
    bool noticed = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            noticed = noticed || ui.ResultLabel->text() == QString("Copying %1 lines...").arg(Rows);
            return clipboard->text().count(u'\n') == Rows - 1;
        },
        120'000));
    const qint64 copyMs = took.elapsed();
    QVERIFY2(noticed || copyMs < 400, qPrintable(QString::number(copyMs)));
    // Rows out of view, whose facts the copy fetched itself, read as those
    // the list fetched: a file in full, a file gone with empty columns.
    const QStringList copied = clipboard->text().split(u'\n');
    QVERIFY(copied[1].startsWith(QString::fromStdString(lines[1]) + '\t'));
    QCOMPARE(copied[Rows - 2], copied[1]);
    QCOMPARE(copied[Rows - 1], QString::fromStdString(lines.back()) + "\t\t");
    QCOMPARE(ui.ResultLabel->text(), QString());

    clipboard->clear();
    copyAll();
    QTest::keyClick(list, Qt::Key_Up);  // to row 0
    QString expected;
    if (later == "Copy") {
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        expected = QString::fromStdString(first);
    } else if (later == "field") {
        QLineEdit* field = ui.TextComboBox->lineEdit();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        expected = "typed";
    } else {
        clipboard->setText("elsewhere");
        expected = "elsewhere";
    }
    QCOMPARE(clipboard->text(), expected);
    // Twice as long as the copy took, and the clipboard holds what came last.
    QTest::qWait(static_cast<int>(2 * copyMs) + 200);
    QCOMPARE(clipboard->text(), expected);
    QCOMPARE(ui.ResultLabel->text(), QString());
}

void TestResultActions::typeToFind_data() {
    QTest::addColumn<int>("selected");     // before typing; -1: none
    QTest::addColumn<QString>("typed");    // "|": a pause longer than the input interval
    QTest::addColumn<QList<int>>("rows");  // selected after each key

    // The lines: 0 /d/alpha.txt, 1 /d/beta.c, 2 /d/Beta.h, 3 /x/alpha.c,
    // 4 gamma/beta.txt, 5 Using internal editor
    QTest::newRow("prefix of the file name") << -1 << "b" << QList<int>{1};
    QTest::newRow("letter case ignored") << -1 << "B" << QList<int>{1};
    // "b" to "beta." all fit row 1, which keeps the selection; only the sixth key makes "beta.h",
    // which beta.c no longer fits, and the search moves on to Beta.h in row 2.
    QTest::newRow("quick keys extend the text") << -1 << "beta.h" << QList<int>{1, 1, 1, 1, 1, 2};
    // Row 0 fits "a" itself, but the search begins at row 1 and finds /x/alpha.c.
    QTest::newRow("a new text starts after the selected line") << 0 << "a" << QList<int>{3};
    QTest::newRow("after the interval a key starts anew")
        << -1 << "b|a" << QList<int>{1, 3};  // "ba" would match no name
    // No name begins with "bb", so the repeated key means "the next b": rows 1, 2, 4, then round
    // to 1.
    QTest::newRow("one key again steps through the names")
        << -1 << "bbbb" << QList<int>{1, 2, 4, 1};
    QTest::newRow("wraps around at the end") << 4 << "a" << QList<int>{0};
    QTest::newRow("no match keeps the selection") << 2 << "z" << QList<int>{2};
    // "d", "x" and "g" begin only directories here; the name in row 4 is beta.txt, not gamma.
    QTest::newRow("directories are not names") << 1 << "d|x|g" << QList<int>{1, 1, 1};
    // The blank counts as part of the typed text: seven keys, seven times row 5.
    QTest::newRow("a line that is no result by its text")
        << -1 << "Using i" << QList<int>{5, 5, 5, 5, 5, 5, 5};
}

void TestResultActions::typeToFind() {
    QFETCH(int, selected);
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);
    TSearchForm form({});
    showWith(form, {"/d/alpha.txt", "/d/beta.c", "/d/Beta.h", "/x/alpha.c", "gamma/beta.txt"});
    form.results().appendNote("Using internal editor");
    form.results().flush();
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(selected);
    QList<int> seen;
    for (const QChar key : typed) {
        if (key == '|') {
            // Waits 100 ms beyond the interval so that the typed text has surely lapsed. The pause
            // adds nothing to `seen`: "b|a" yields two rows.
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
            continue;
        }
        // One key at a time, so that the selection can be noted after each. The keys must follow
        // each other within the input interval to count as one text.
        QTest::keyClicks(list, QString(key));
        seen << list->currentRow();
    }
    QCOMPARE(seen, rows);
}

// Typed into the list, text reaches no field and starts nothing; the keys
// the list had keep their meaning.
void TestResultActions::typingChangesNoField() {
    TSearchForm form({"/nonexistent-dir/*.txt"});
    showWith(form, {"/d/alpha", "/d/beta", "/d/gamma"});
    ResultListBox* list = form.form().ListBox;
    QTest::keyClicks(list, "g");
    QCOMPARE(list->currentRow(), 2);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    // The blank and the "x" fit no name here. Neither may end up in a combo box or set off an
    // action; the empty label and the unchanged line count below would show a search that had run.
    QTest::keyClicks(list, " x");
    QCOMPARE(form.form().FileComboBox->currentText(), QString("/nonexistent-dir/*.txt"));
    QCOMPARE(form.form().TextComboBox->currentText(), QString());
    QCOMPARE(form.form().ResultLabel->text(), QString());
    QCOMPARE(form.results().lineCount(), 3);
}

QTEST_MAIN(TestResultActions)
#include "tst_resultactions.moc"
