// The search window as the user meets it: keyboard focus, menus, field
// limits, fonts and the three bands of the client area.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "ResultListBox.h"
#include "ResultListModel.h"
#include "SearchFormLayout.h"
#include "SearchFormProbe.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// Object names in the order Tab reaches them, starting with the control that has the focus when
// the window opens. tabCycle() treats the list as a ring, so Tab on the last name has to lead back
// to the first.
const QStringList TabCycle = {
    "StopButton",   "EditButton",         "QuitButton",          "SearchButton", "FileComboBox",
    "TextComboBox", "IgnoreCaseCheckBox", "IncludeSubsCheckBox", "AfterEdit",    "BeforeEdit",
    "ListBox"};

// The control that has the focus; a combo box's own line edit stands for
// the combo box.
QString focusedControl() {
    QWidget* w = QApplication::focusWidget();
    // No focus widget gives a readable name instead of a null pointer, so a failed comparison
    // shows what happened.
    if (!w) return "(none)";
    // Both casts are needed: the date fields are line edits too, but their parent is no combo box,
    // so they keep their own name.
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()))
        w = w->parentWidget();
    return w->objectName();
}

// One line per menu entry: name, caption and tick, or name and "---".
QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* a : menu->actions()) {
        // Separators are told apart by object name, as they have no caption to show. For the other
        // entries "-" means not checkable, which is tested before the tick is read.
        if (a->isSeparator())
            lines << a->objectName() + " ---";
        else
            lines << a->objectName() + " \"" + a->text() + "\" " +
                         (!a->isCheckable() ? "-"
                          : a->isChecked()  ? "ticked"
                                            : "unticked");
    }
    return lines;
}

// Key and focus tests need this rather than a plain show(): QApplication::focusWidget() is null
// until a window of the program is active, and activation comes from the window system some time
// after show().
void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// A missing control ends the whole test program through qFatal(), with its name in the message, so
// callers use the result without a null check.
QWidget* control(TSearchForm& form, const QString& name) {
    QWidget* w = form.findChild<QWidget*>(name);
    if (!w) qFatal("no control %s", qPrintable(name));
    return w;
}

// For a combo box the result is the line edit inside it, for a plain field the field itself. A
// control that is neither gives null.
QLineEdit* field(TSearchForm& form, const QString& name) {
    QWidget* w = control(form, name);
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

// Where a button draws its caption: beside a check box's indicator, inside a
// push button's bevel.
QRect captionRect(const QAbstractButton* button) {
    // The style works out the rectangle from the option, so the button's current size, state and
    // font metrics have to be copied into it first.
    QStyleOptionButton option;
    option.initFrom(button);
    const bool isCheckBox = qobject_cast<const QCheckBox*>(button) != nullptr;
    return button->style()->subElementRect(
        isCheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
}

// Types `text` key by key; QTest::keyClicks takes Latin-1 only.
void type(QWidget* widget, const QString& text) {
    // Each UTF-16 unit goes out as its own press and release. The key code is unknown on purpose:
    // a line edit inserts the event's text, whatever the key.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

// Qt Test runs the slots in the order they are declared here, and a slot ending in _data supplies
// the rows for the one named before that suffix. Tests that need a window build their own form, so
// ticks, texts and results do not carry over from one to the next.
class TestSearchLayout : public QObject {
    Q_OBJECT
private slots:
    // First: Qt keeps the first accessible interface made for a widget, so
    // the check is only honest in a process where no window was made before
    // (ctest also runs it alone).
    void fieldsHaveAccessibleNames();
    void tabCycle();
    void menuStructure();
    void altLetterOpensMenu_data();
    void altLetterOpensMenu();
    void optionChosenFromTheMenu_data();
    void optionChosenFromTheMenu();
    void ignoreCaseMenuDuringARun();
    void unbuiltEditorChoiceKeepsItsTick();
    void closeFromMenuOrButton_data();
    void closeFromMenuOrButton();
    void enterStartsNothing();
    void fieldLimits_data();
    void fieldLimits();
    void fontsAndColours();
    void threeBands();
    void bandsDockWhenTheClientGrows();
    void fixedDialogWindow();
    void largerFontsGrowTheWindow_data();
    void largerFontsGrowTheWindow();
    void framePosition_data();
    void framePosition();
};

void TestSearchLayout::tabCycle() {
    TSearchForm form({});
    showActive(form);
    // Checked before the loops move the focus, so this covers where the focus lands when the
    // window opens.
    QCOMPARE(focusedControl(), TabCycle.first());
    for (int i = 0; i < TabCycle.size(); ++i) {
        control(form, TabCycle[i])->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The remainder closes the ring. With 11 names, i = 10 is ListBox, and (10 + 1) % 11 = 0
        // expects StopButton.
        QCOMPARE(focusedControl(), TabCycle[(i + 1) % TabCycle.size()]);
    }
    // The same ring backwards, counting from 11 down to 1 so that i - 1 stays a valid index. At i
    // = 11 the focus starts on TabCycle[0], StopButton, and Shift+Tab has to reach TabCycle[10],
    // ListBox.
    for (int i = TabCycle.size(); i > 0; --i) {
        control(form, TabCycle[i % TabCycle.size()])->setFocus(Qt::BacktabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedControl(), TabCycle[i - 1]);
    }
}

void TestSearchLayout::menuStructure() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    QStringList bar;
    // Each entry of the bar has to carry a menu, as its name is read through a->menu(). The
    // captions keep their "&", so the Alt letters are compared as well.
    for (const QAction* a : ui.MainMenu1->actions())
        bar << a->menu()->objectName() + " \"" + a->text() + "\"";
    QCOMPARE(bar,
             QStringList({"FileMI \"&File\"", "OptionsMI \"&Options\"", "MenuItem1 \"&Help\""}));

    // Each menu is compared as one list, so an entry added, removed, moved, renamed or ticked
    // differently fails here and has to be entered in the expected list too.
    QCOMPARE(describe(ui.FileMI), QStringList({"QuitMI \"Close\" -"}));
    // The ticks as start-up leaves them.
    QCOMPARE(describe(ui.OptionsMI),
             QStringList({"ShowHintsMI \"Show hints\" ticked", "SeparatorMI1 ---",
                          "IncludeSubsMI \"Include subdirectories\" unticked",
                          "IgnoreCaseMI \"Ignore case\" ticked", "SeparatorMI3 ---",
                          "ShowDateMI \"Show file date/time\" unticked",
                          "ShowSizeMI \"Show file size\" unticked", "SeparatorMI2 ---",
                          "ExternalEditorMI \"Use external editor\" unticked",
                          "ArchivesMI \"Search in archives\" unticked",
                          // The limits, added after them, each off.
                          "LimitsSeparatorMI ---",
                          "IgnoreNameCaseMI \"Ignore case in file names\" unticked",
                          "SkipHiddenMI \"Skip hidden files and folders\" unticked",
                          "OneFileSystemMI \"Stay on this file system\" unticked",
                          "LimitsMI \"Limits...\" unticked", "ClearHistorySeparatorMI ---",
                          "ClearHistoryMI \"Clear history\" -"}));
    QCOMPARE(describe(ui.MenuItem1),
             QStringList(
                 {"AboutMI \"About\" -", "DescriptionMI \"Description\" -", "ToDoMI \"To do\" -"}));

    // The menu bar's items have no keys (the result list's own menu has its
    // copy keys, which act in the list alone).
    for (const QMenu* menu : ui.MainMenu1->findChildren<QMenu*>())
        for (const QAction* a : menu->actions())
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->objectName()));
}

void TestSearchLayout::altLetterOpensMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+F opens File") << int(Qt::Key_F) << "FileMI";
    QTest::newRow("Alt+O opens Options") << int(Qt::Key_O) << "OptionsMI";
    QTest::newRow("Alt+H opens Help") << int(Qt::Key_H) << "MenuItem1";
}

void TestSearchLayout::altLetterOpensMenu() {
    QFETCH(int, key);
    QFETCH(QString, menu);
    TSearchForm form({});
    showActive(form);
    auto* popup = form.findChild<QMenu*>(menu);
    QVERIFY(!popup->isVisible());
    // The key goes to whichever control has the focus, not to the menu bar, so the Alt letter has
    // to work from inside the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QTRY_VERIFY(popup->isVisible());
    // Covers all menus below the form, not just those of the bar, so a letter that opened a second
    // menu would fail.
    for (const QMenu* other : form.findChildren<QMenu*>())
        if (other != popup) QVERIFY(!other->isVisible());
    // The popup is closed again, and seen to close, before the form is destroyed.
    QTest::keyClick(popup, Qt::Key_Escape);
    QTRY_VERIFY(!popup->isVisible());
}

// One option starts ticked and the other unticked (see menuStructure()), so between them the rows
// try both directions of the first change.
void TestSearchLayout::optionChosenFromTheMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("checkBox");
    QTest::newRow("Ignore case") << "IgnoreCaseMI"
                                 << "IgnoreCaseCheckBox";
    QTest::newRow("Include subdirectories") << "IncludeSubsMI"
                                            << "IncludeSubsCheckBox";
}

// Chosen with the mouse in the open menu, and toggled with the space bar on
// the check box: both sides always show the same state.
void TestSearchLayout::optionChosenFromTheMenu() {
    QFETCH(QString, item);
    QFETCH(QString, checkBox);
    TSearchForm form({});
    showActive(form);
    auto* action = form.findChild<QAction*>(item);
    auto* box = form.findChild<QCheckBox*>(checkBox);
    QMenu* options = form.form().OptionsMI;
    const bool before = box->isChecked();
    QCOMPARE(action->isChecked(), before);

    // Two choices bring the option back to where it began. Ignore case starts ticked, so the loop
    // expects false, then true, and the space bar afterwards has to give false again.
    for (bool expected : {!before, before}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(options->isVisible());
        // The click needs the entry's place in the menu, so it waits until the menu is open.
        QTest::mouseClick(options, Qt::LeftButton, {}, options->actionGeometry(action).center());
        QTRY_VERIFY(!options->isVisible());
        QCOMPARE(action->isChecked(), expected);
        QCOMPARE(box->isChecked(), expected);
    }

    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->isChecked(), !before);
    QCOMPARE(action->isChecked(), !before);
}

// Unticks Ignore case from inside a running search. The zero-interval timer fires when the run
// lets events through, and the click on Search returns only after the run, so the checks below it
// see the final state.
void TestSearchLayout::ignoreCaseMenuDuringARun() {
    TestTree tree;
    tree.file("a/1.txt");
    TSearchForm form({tree.path("*"), "main"});
    Ui::SearchForm& ui = form.form();
    ui.IncludeSubsCheckBox->setChecked(true);
    bool chosen = false;
    auto* timer = new QTimer(&form);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, &form, [&] {
        // The flag limits this to one trigger. A second would tick the option again and spoil the
        // checks that follow.
        if (!chosen && form.searchRunning()) {
            ui.IgnoreCaseMI->trigger();
            chosen = true;
        }
    });
    timer->start();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    // Separates a run in which the timer got no turn from one that handled the change wrongly.
    QVERIFY(chosen);
    QVERIFY(!ui.IgnoreCaseCheckBox->isChecked());
    QVERIFY(!ui.IgnoreCaseMI->isChecked());
    // With Ignore case ticked at the start, "main" is kept in upper case. Unticking it during the
    // run must not turn it back into "main".
    QCOMPARE(SearchFormProbe(form).searchString(),
             std::string("MAIN"));  // the run kept the text it started with
}

void TestSearchLayout::unbuiltEditorChoiceKeepsItsTick() {
    TSearchForm form({});
    QAction* item = form.form().ExternalEditorMI;
    // trigger() flips a checkable entry like a mouse click would. The entry has to end up unticked
    // again, with the internal editor still selected, so the form has to take the tick back
    // itself.
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(SearchFormProbe(form).useInternalEditor());
}

void TestSearchLayout::closeFromMenuOrButton_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("File, Close") << true;
    QTest::newRow("Close button") << false;
}

void TestSearchLayout::closeFromMenuOrButton() {
    QFETCH(bool, fromMenu);
    TSearchForm form({});
    showActive(form);
    if (fromMenu)
        form.form().QuitMI->trigger();
    else
        QTest::mouseClick(form.form().QuitButton, Qt::LeftButton);
    // Checked without waiting for events, so both ways of closing have to hide the window before
    // they return.
    QVERIFY(!form.isVisible());
}

void TestSearchLayout::enterStartsNothing() {
    TestTree tree;
    tree.file("a.txt", "main");
    TSearchForm form({tree.path("*"), "main"});
    Ui::SearchForm& ui = form.form();
    showActive(form);
    // In a dialog, Return presses a default or auto-default button even when the focus is
    // elsewhere, so none of the push buttons may be either.
    for (const QPushButton* b : form.findChildren<QPushButton*>()) {
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }
    for (const char* name :
         {"FileComboBox", "TextComboBox", "AfterEdit", "BeforeEdit", "IgnoreCaseCheckBox"}) {
        control(form, name)->setFocus(Qt::TabFocusReason);
        // Return is the key on the main keyboard and Enter the one on the keypad. Qt reports them
        // as different keys, so both are tried.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    }
    // The tree holds a matching file, so a search that did start would leave a summary, a listed
    // line or a history entry. The tick shows that Enter does not toggle the check box either.
    QCOMPARE(ui.ResultLabel->text(), QString());
    QCOMPARE(form.results().lineCount(), 0);
    QCOMPARE(ui.FileComboBox->count(), 0);
    QCOMPARE(ui.TextComboBox->count(), 0);
    QVERIFY(ui.IgnoreCaseCheckBox->isChecked());
}

// Each row fills the field with "before", adds "added" and expects "after". The two fields count
// differently: the file field is limited to 4096 bytes of UTF-8, the text field to 255 characters.
void TestSearchLayout::fieldLimits_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("after");
    const QString a4095(4095, 'a'), a4096(4096, 'a'), x254(254, 'x'), x255(255, 'x');
    const QString e = QString::fromUtf8("\xc3\xa9");  // two bytes in UTF-8
    QTest::newRow("file: typed up to 4096 bytes")
        << "FileComboBox" << a4095 << "b" << false << a4095 + "b";
    QTest::newRow("file: byte 4097 is not taken")
        << "FileComboBox" << a4096 << "b" << false << a4096;
    // 4095 + 2 = 4097 bytes, although it would be only character 4096. A limit on characters alone
    // would let this letter in.
    QTest::newRow("file: a two-byte letter past 4096 bytes is refused")
        << "FileComboBox" << a4095 << e << false << a4095;
    // 2048 x 2 = 4096 bytes, exactly full.
    QTest::newRow("file: 2048 two-byte letters fill it")
        << "FileComboBox" << QString() << e.repeated(2048) << true << e.repeated(2048);
    // 2 + 2048 x 2 = 4098 bytes in only 2050 characters. The paste is dropped as a whole and "/x"
    // stays.
    QTest::newRow("file: a paste over 4096 bytes of two-byte letters is refused")
        << "FileComboBox"
        << "/x" << e.repeated(2048) << true << "/x";
    // Unlike the two-byte paste above, this one is shortened, not dropped: of 5000 letters the
    // first 4096 stay.
    QTest::newRow("file: a long ASCII paste is cut at 4096")
        << "FileComboBox" << QString() << QString(5000, 'a') << true << a4096;
    QTest::newRow("text: 255 characters, however many bytes")
        << "TextComboBox" << x254 << e << false << x254 + e;
    QTest::newRow("text: character 256 is not taken")
        << "TextComboBox" << x255 << "y" << false << x255;
    // The 255 letters that stay take 510 bytes, so bytes do not count in this field.
    QTest::newRow("text: a long paste is cut at 255")
        << "TextComboBox" << QString() << e.repeated(300) << true << e.repeated(255);
}

void TestSearchLayout::fieldLimits() {
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, added);
    QFETCH(bool, pasted);
    QFETCH(QString, after);
    TSearchForm form({});
    // The leading :: is needed because the fetched string "field" hides the helper of the same
    // name.
    QLineEdit* edit = ::field(form, field);
    // Emptied first, so that text the field starts with does not use up part of the limit.
    edit->clear();
    edit->insert(before);
    // Makes sure the starting text went in whole. Otherwise a wrong result could come from
    // "before" and not from the added text.
    QCOMPARE(edit->text(), before);
    // insert() hands over the whole string at once, like a paste, but leaves the clipboard alone.
    // type() sends single letters, which the field accepts or refuses one by one.
    if (pasted)
        edit->insert(added);
    else
        type(edit, added);
    QCOMPARE(edit->text(), after);
}

void TestSearchLayout::fontsAndColours() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.MainMenu1, ui.FileMI, ui.OptionsMI, ui.MenuItem1}) {
        QVERIFY2(w->font().bold() && w->font().pointSize() == 9, qPrintable(w->objectName()));
        // QFontInfo describes the font really used on this system, while font() only says which
        // one was asked for.
        QVERIFY(!QFontInfo(w->font()).fixedPitch());
    }
    QCOMPARE(ui.DirLabel->font().pointSize(), 10);
    QVERIFY(!ui.DirLabel->font().bold());
    QVERIFY(!QFontInfo(ui.DirLabel->font()).fixedPitch());
    for (QLineEdit* date : {ui.AfterEdit, ui.BeforeEdit}) {
        QCOMPARE(date->font().pointSize(), 10);
        // What matters is that the template's columns line up; some fixed
        // fonts do not say they are fixed-pitch, so measure.
        const QFontMetrics metrics(date->font());
        // Compares a very narrow letter with a very wide one. Four of each make a small difference
        // in width easier to see.
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiii")),
                 metrics.horizontalAdvance(QStringLiteral("WWWW")));
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral(":")),
                 metrics.horizontalAdvance(QStringLiteral("0")));
        QCOMPARE(date->maxLength(), 16);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.FileLabel, ui.ResultLabel, ui.FileComboBox,
                                         ui.IgnoreCaseCheckBox, ui.SearchButton, ui.ListBox})
        QVERIFY2(w->font() == QApplication::font(w), qPrintable(w->objectName()));

    // Dialog background: the panels paint it, everything else on them shows it.
    const QColor dialog = QApplication::palette().color(QPalette::Window);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.Panel1, ui.Panel2}) {
        // A plain child widget does not paint its own background unless this is set, so the right
        // palette colour alone would not be enough.
        QVERIFY(w->autoFillBackground());
        QCOMPARE(w->palette().color(w->backgroundRole()), dialog);
    }
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QCheckBox*>(w))
            QCOMPARE(w->palette().color(w->backgroundRole()), dialog);
    }
}

// These pixel values hold for an application font of 9 pt or less. With a larger one the window
// grows, as largerFontsGrowTheWindow() checks.
void TestSearchLayout::threeBands() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    showActive(form);
    QCOMPARE(form.centralWidget()->size(), QSize(584, 411));
    // QRect::bottom() is the last row inside the rectangle, so the client area starts one below
    // it.
    QCOMPARE(form.centralWidget()->y(), ui.MainMenu1->geometry().bottom() + 1);
    // Criteria at the top, the list in the middle (one pixel into the
    // criteria band), the buttons at the bottom.
    QCOMPARE(ui.Panel2->geometry(), QRect(0, 0, 584, 227));
    // The criteria panel covers rows 0 to 226, so row 226 is shared. The list ends at 226 + 137 =
    // 363, which leaves 7 pixels before the button panel at 370 and 48 to the client's bottom edge
    // at 411.
    QCOMPARE(ui.ListBox->geometry(), QRect(0, 226, 585, 137));
    QCOMPARE(ui.Panel1->geometry(), QRect(0, 370, 584, 41));
    // Among siblings a later child is drawn over an earlier one. This order decides who gets the
    // shared row, so raising the panel or creating it after the list would hide the list's top
    // edge.
    QVERIFY(form.centralWidget()->children().indexOf(ui.ListBox) >
            form.centralWidget()->children().indexOf(ui.Panel2));  // the list lies on top

    // findChildren() does not return the buttons by position, so they are sorted by x to compare
    // the captions as read from left to right.
    QList<QPushButton*> buttons = ui.Panel1->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](auto* l, auto* r) { return l->x() < r->x(); });
    QStringList captions;
    for (const QPushButton* b : buttons) {
        captions << b->text();
        QCOMPARE(b->geometry().top(), buttons.first()->geometry().top());
    }
    QCOMPARE(captions, QStringList({"Search", "Stop", "View", "Close"}));

    // Top to bottom: File row, Text row, the two group boxes side by side,
    // the directory line, the summary line.
    QVERIFY(ui.FileComboBox->geometry().bottom() < ui.TextComboBox->y());
    QVERIFY(ui.TextComboBox->geometry().bottom() < ui.TimeGroupBox->y());
    QCOMPARE(ui.TimeGroupBox->y(), ui.OptionsGroupBox->y());
    QVERIFY(ui.TimeGroupBox->geometry().right() < ui.OptionsGroupBox->x());
    QVERIFY(ui.TimeGroupBox->geometry().bottom() < ui.DirLabel->y());
    QVERIFY(ui.DirLabel->geometry().bottom() < ui.ResultLabel->y());
    QVERIFY(ui.AfterEdit->geometry().bottom() < ui.BeforeEdit->y());
    QVERIFY(ui.IncludeSubsCheckBox->geometry().bottom() < ui.IgnoreCaseCheckBox->y());
    QCOMPARE(ui.FileLabel->text(), QString("Files to search"));
    QCOMPARE(ui.TextLabel->text(), QString("Containing"));
    QCOMPARE(ui.AfterLabel->text(), QString("After"));
    QCOMPARE(ui.BeforeLabel->text(), QString("Before"));
    QVERIFY(ui.TimeGroupBox->title().isEmpty() && ui.OptionsGroupBox->title().isEmpty());
}

// A window manager may size the window anyway (tiling, forced maximize):
// the panels then span the client width at the top and bottom edges, and the
// list keeps its size and distance from the lower-left corner.
void TestSearchLayout::bandsDockWhenTheClientGrows() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    // The form holds itself to one size (see fixedDialogWindow()), and resize() is clamped to the
    // maximum. Both the layout's constraint and the maximum have to be lifted before the window
    // can grow.
    form.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form.show();
    form.resize(1000, 700);
    // The window system may apply the new size later, so the geometry is read only once it has
    // arrived.
    QTRY_COMPARE(form.size(), QSize(1000, 700));
    const QSize client = form.centralWidget()->size();
    QCOMPARE(ui.Panel2->geometry(), QRect(0, 0, client.width(), 227));
    QCOMPARE(ui.Panel1->geometry(), QRect(0, client.height() - 41, client.width(), 41));
    // 48 is the distance from the list's lower edge to the client's bottom. At the normal height
    // this gives 411 - 48 - 137 = 226, the same top as in threeBands().
    QCOMPARE(ui.ListBox->geometry(), QRect(0, client.height() - 48 - 137, 585, 137));
    QCOMPARE(ui.QuitButton->geometry(), QRect(464, 3, 80, 30));  // inside its panel, unmoved
}

void TestSearchLayout::fixedDialogWindow() {
    TSearchForm form({});
    form.show();
    QCOMPARE(form.windowTitle(), QString("Ferrit/2"));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Placed as framePosition() says for the screen it is on.
    const QScreen* screen = form.screen();
    // The :: picks the free function, which the test slot of the same name would hide. The last
    // point holds the wanted distances from the screen's left and bottom edges, not a top-left
    // position.
    QCOMPARE(form.pos(), ::framePosition(screen->geometry(), screen->availableGeometry(),
                                         form.size(), QPoint(344, 165)));
}

void TestSearchLayout::largerFontsGrowTheWindow_data() {
    QTest::addColumn<qreal>("pointSize");
    QTest::newRow("9 pt, the form's own") << 9.0;
    QTest::newRow("11 pt, as many desktops set") << 11.0;
    QTest::newRow("12 pt") << 12.0;
    QTest::newRow("14 pt") << 14.0;
    QTest::newRow("20 pt") << 20.0;
}

// Every caption, the summary line and the fields fit at any font size on any
// screen of 800 x 600 or more; the window grows by the fonts' ratio to the
// form's own 9 pt and keeps its proportions. It never grows beyond the screen's
// available area: where the ratio would take it there, the window and all
// its fonts grow as far as the screen allows (ctest runs this on screens of
// 800 x 600, 1024 x 768, 1280 x 1024 and 1920 x 1200, where every size fits).
void TestSearchLayout::largerFontsGrowTheWindow() {
    QFETCH(qreal, pointSize);
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(pointSize);
    QApplication::setFont(larger);
    // Puts the old font back on each way out, including the early return of a failed check, so
    // later tests do not run with a changed font. Declared before the form, it acts after the form
    // is gone.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{before};

    TestTree tree;
    tree.file("a.txt", "x");
    TSearchForm form({tree.root()});
    Ui::SearchForm& ui = form.form();
    showActive(form);
    // The summary line is empty until a search has run, and empty labels are skipped below, so
    // without this click its fit would go unmeasured.
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(ui.ResultLabel->text().startsWith("1 match found."));

    const QSize available = form.screen()->availableGeometry().size();
    QVERIFY2(form.width() <= available.width() && form.height() <= available.height(),
             qPrintable(QString("%1 x %2").arg(form.width()).arg(form.height())));
    const QSize client = form.centralWidget()->size();
    // The scale is taken from the width, and the height has to follow it to within one pixel of
    // rounding.
    const qreal scale = client.width() / 584.0;
    QVERIFY2(scale >= 1.0 && qAbs(client.height() - 411 * scale) <= 1,
             qPrintable(QString("%1 x %2").arg(client.width()).arg(client.height())));
    // A font below 9 pt does not shrink the window. For 14 pt the ratio is 14 / 9 = 1.556, which
    // asks for a client of about 908 x 639. A screen of 800 x 600 cannot hold that, so the branch
    // below applies there.
    const qreal grown = std::max<qreal>(1.0, QFontInfo(larger).pointSizeF() / 9.0);
    if (qAbs(client.width() - 584 * grown) > 1) {
        // Held back by the screen, and only as far as needed: a window 2 %
        // larger would not fit.
        QVERIFY2(scale < grown, qPrintable(QString::number(scale)));
        // One direction is enough: the proportions are fixed, so whichever side is tighter stops
        // the growth.
        QVERIFY(form.width() * 1.02 > available.width() ||
                form.height() * 1.02 > available.height());
    }

    // Every caption measured in its control's own font, all cut ones named.
    QStringList cut;
    // Notes a caption that needs more room than it has instead of failing at once, so a single run
    // reports them all.
    const auto check = [&cut](const QWidget* control, const QString& text, QRect room) {
        const QFontMetrics metrics(control->font());
        const QSize needed(metrics.horizontalAdvance(text), metrics.height());
        if (needed.width() > room.width() || needed.height() > room.height())
            cut << QString("%1 (%2 x %3 in %4 x %5)")
                       .arg(control->objectName())
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(room.width())
                       .arg(room.height());
    };
    for (const QLabel* label : form.findChildren<QLabel*>())
        if (!label->text().isEmpty()) check(label, label->text(), label->contentsRect());
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty()) continue;  // the menu bar's hidden overflow button
        check(button, button->text(), captionRect(button));
        // The size hint also counts the space the style wants around the caption, so this can fail
        // where the text alone would still fit.
        if (button->sizeHint().width() > button->width())
            cut << button->objectName() + " (narrower than its size hint)";
    }
    QVERIFY2(cut.isEmpty(), qPrintable("cut: " + cut.join(", ")));
    for (QLineEdit* date : {ui.AfterEdit, ui.BeforeEdit}) {
        const QFontMetrics metrics(date->font());
        QVERIFY2(metrics.horizontalAdvance(date->text()) < date->width() &&
                     metrics.height() < date->height(),
                 qPrintable(date->objectName()));
    }
    // Only the height matters here, as long text scrolls sideways inside the field. One pixel is
    // allowed for rounding.
    for (QComboBox* field : {ui.FileComboBox, ui.TextComboBox})
        QVERIFY2(field->sizeHint().height() <= field->height() + 1,
                 qPrintable(field->objectName()));
    // After scaling, the button panel still has to end exactly at the client's bottom edge, with
    // no strip left by rounding.
    QCOMPARE(ui.Panel1->height(), form.centralWidget()->height() - ui.Panel1->y());
}

void TestSearchLayout::fieldsHaveAccessibleNames() {
    TSearchForm form({"/usr/share/*.txt"});
    Ui::SearchForm& ui = form.form();
    showActive(form);
    // The combo boxes are listed together with their inner line edits because each is an
    // accessible object of its own and needs the name itself.
    const std::pair<QWidget*, QString> named[] = {{ui.FileComboBox, "Files to search"},
                                                  {ui.FileComboBox->lineEdit(), "Files to search"},
                                                  {ui.TextComboBox, "Containing"},
                                                  {ui.TextComboBox->lineEdit(), "Containing"},
                                                  {ui.AfterEdit, "After"},
                                                  {ui.BeforeEdit, "Before"},
                                                  {ui.ListBox, "Found files"}};
    for (const auto& [widget, name] : named) {
        // Qt creates the interface on this first request and keeps it for the widget, so the name
        // is looked up on the real object, as a screen reader would.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(access);
        QCOMPARE(access->text(QAccessible::Name), name);
    }
    // A label names its field for the keyboard, too.
    QCOMPARE(ui.FileLabel->buddy(), ui.FileComboBox);
    QCOMPARE(ui.TextLabel->buddy(), ui.TextComboBox);
    QCOMPARE(ui.AfterLabel->buddy(), ui.AfterEdit);
    QCOMPARE(ui.BeforeLabel->buddy(), ui.BeforeEdit);
}

// All rows use a frame of 592 x 464 that should sit 344 from the screen's left edge and 165 above
// its bottom. It is moved only when that would take it outside the available area.
void TestSearchLayout::framePosition_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("1024x768: 165 above the bottom edge")
        << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 768) << QPoint(344, 768 - 165 - 464);
    // The distance counts from the whole screen, not from the available area: 1080 - 165 - 464 =
    // 451. The frame then ends at 915, above the panel at 1040, so nothing moves it.
    QTest::newRow("1920x1080 with a bottom panel clear of the frame")
        << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040) << QPoint(344, 1080 - 165 - 464);
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 1024)
        << QPoint(1920 + 344, 1024 - 165 - 464);
    // 344 + 592 = 936 is too far right for 800, so x becomes 208. 600 - 165 - 464 = -29 lies above
    // the screen, so y becomes 0.
    QTest::newRow("800x600: moved left and down onto the screen")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QPoint(800 - 592, 0);
    // The wanted top is 139, which would put the lower edge at 603. The area ends at 468, so the
    // top becomes 468 - 464 = 4.
    QTest::newRow("tall bottom panel: lifted above it")
        << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 468) << QPoint(344, 4);
    // The width still fits, at 640 - 592 = 48. The height of 464 does not fit into 376, and then
    // the top edge wins: y is 24, the top of the available area, and the lower part hangs over.
    QTest::newRow("screen smaller than the frame: top-left corner stays visible")
        << QRect(0, 0, 640, 400) << QRect(0, 24, 640, 376) << QPoint(48, 24);
}

void TestSearchLayout::framePosition() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    // The function works on plain rectangles, so screens of any size and position can be tried
    // without having them or opening a window.
    QCOMPARE(::framePosition(screen, available, QSize(592, 464), QPoint(344, 165)), topLeft);
}

QTEST_MAIN(TestSearchLayout)
#include "tst_searchlayout.moc"
