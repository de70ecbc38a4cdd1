// The date/time fields of the real search window: template and hint, typing
// and the caret, mouse, paste and drop, leaving a field with a bad entry, and
// a search between two bounds typed into the fields.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <memory>

#include "ListedEntries.h"
#include "PackedDateTime.h"
#include "ResultListModel.h"
#include "SearchFormProbe.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

constexpr LocalDate Today{2026, 12, 21};

NationalSettings settingsFor(int order) {
    switch (order) {
        case 0:
            return {0, '/', ':'};
        case 2:
            return {2, '-', ':'};
        default:
            return {1, '.', ':'};
    }
}

// '_' stands for a blank in the tables.
QString blanks(QString text) { return text.replace('_', ' '); }

// A search window with fixed national settings and a fixed today, shown and
// active so that the focus moves as it does for a user.
std::unique_ptr<TSearchForm> shownForm(const NationalSettings& national,
                                       const std::vector<std::string>& arguments = {}) {
    auto form =
        std::make_unique<TSearchForm>(arguments, DateTimeSources{national, [] { return Today; }});
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
    return form;
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    settle();
}

void press(QWidget* widget, const QString& key) {
    if (key.size() == 1) {
        QTest::keyClick(widget, key[0].toLatin1());
    } else {
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
    settle();
}

// A point in `field` where a click puts the caret at `caret`.
QPoint pointFor(QLineEdit* field, int caret) {
    const int y = field->height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < field->width(); ++x) {
        if (field->cursorPositionAt(QPoint(x, y)) != caret) continue;
        if (first < 0) first = x;
        last = x;
    }
    return QPoint((first + last) / 2, y);
}

}  // namespace

class TestDateFields : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void templateAndHint_data();
    void templateAndHint();
    void enteringAField();
    void keys_data();
    void keys();
    void workedExample();
    void mouse_data();
    void mouse();
    void nothingPastedOrDropped();
    void tabMovesOnToBefore();
    void badEntryTakesTheFocusBack_data();
    void badEntryTakesTheFocusBack();
    void twoBadFieldsDoNotTossTheFocus();
    void badEntryLeftByClickingSearch_data();
    void badEntryLeftByClickingSearch();
    void menusAndOtherWindowsAreNoLeaving();
    void goodEntryIsShownInNormalForm();
    void limitsAreExchanged();
    void searchBetweenTwoBounds();
    void fieldsShowTheValuesInForce();
};

void TestDateFields::initTestCase() { QGuiApplication::clipboard()->setText("99999"); }

void TestDateFields::templateAndHint_data() {
    QTest::addColumn<NationalSettings>("national");
    QTest::addColumn<QString>("dtTemplate");
    QTest::addColumn<QString>("dtMask");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("entry");  // a good entry in these settings
    QTest::newRow("month-day-year") << NationalSettings{0, '/', ':'} << "__:_____/__/____"
                                    << "0010010010010000"
                                    << "hh:mm mm/dd/yy[yy]"
                                    << "12:00_06/15/1999";
    QTest::newRow("day-month-year") << NationalSettings{1, '.', ':'} << "__:_____.__.____"
                                    << "0010010010010000"
                                    << "hh:mm dd.mm.yy[yy]"
                                    << "12:00_15.06.1999";
    QTest::newRow("year-month-day") << NationalSettings{2, '-', '.'} << "__._______-__-__"
                                    << "0010010000100100"
                                    << "hh.mm [yy]yy-mm-dd"
                                    << "12.00_1999-06-15";
    QTest::newRow("any other order")
        << NationalSettings{NationalSettings::OtherOrder, '/', '.'} << "__:_____-__-____"
        << "0010010010010000"
        << "hh:mm dd-mm-yy[yy]"
        << "12:00_15-06-1999";
}

void TestDateFields::templateAndHint() {
    QFETCH(NationalSettings, national);
    QFETCH(QString, dtTemplate);
    QFETCH(QString, dtMask);
    QFETCH(QString, hint);
    QFETCH(QString, entry);
    TSearchForm form({}, DateTimeSources{national, [] { return Today; }});
    Ui::SearchForm& ui = form.form();
    SearchFormProbe probe(form);
    QCOMPARE(QString::fromStdString(probe.dateTemplate()), blanks(dtTemplate));
    QCOMPARE(QString::fromStdString(probe.dateMask()), dtMask);
    QCOMPARE(QString::fromStdString(probe.dateHint()), hint);
    QCOMPARE(ui.AfterEdit->toolTip(), hint);
    QCOMPARE(ui.BeforeEdit->toolTip(), hint);
    QVERIFY(ui.ShowHintsMI->isChecked());
    QVERIFY(!probe.afterInForce() && !probe.beforeInForce() && probe.restoringFocus() == nullptr);

    ui.ShowHintsMI->trigger();
    QVERIFY(!ui.ShowHintsMI->isChecked());
    QVERIFY(ui.AfterEdit->toolTip().isEmpty() && ui.BeforeEdit->toolTip().isEmpty());
    ui.ShowHintsMI->trigger();
    QVERIFY(ui.ShowHintsMI->isChecked());
    QCOMPARE(ui.BeforeEdit->toolTip(), hint);

    // The replaced settings are the ones validation works with.
    ui.AfterEdit->setText(blanks(entry));
    QCOMPARE(probe.validate(ui.AfterEdit), 0);
    QVERIFY(probe.afterInForce());
    QCOMPARE(ui.AfterEdit->text(), blanks(entry));
}

void TestDateFields::enteringAField() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    QLineEdit* after = form->form().AfterEdit;
    QVERIFY(after->text().isEmpty());
    focus(after);
    QCOMPARE(after->text(), blanks("__:_____.__.____"));
    QCOMPARE(after->cursorPosition(), 0);
    QVERIFY(!after->hasSelectedText());

    after->setText(blanks("12:30_15.06.99__"));
    after->setCursorPosition(9);
    focus(form->form().FileComboBox);
    focus(after);
    QCOMPARE(after->text(), blanks("12:30_15.06.1999"));  // left once: normal form, kept
    QCOMPARE(after->cursorPosition(), 0);
}

void TestDateFields::keys_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caretBefore");
    QTest::addColumn<QString>("key");  // one character typed, or a key sequence
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");
    const QString full = "12:30_15.06.1999";
    const QString empty = "__:_____.__.____";
    QTest::newRow("Left over the time separator") << 1 << full << 3 << "Left" << full << 1;
    QTest::newRow("Right over the time separator") << 1 << full << 1 << "Right" << full << 3;
    QTest::newRow("Left inside a slot") << 1 << full << 8 << "Left" << full << 7;
    QTest::newRow("Right over a date separator") << 1 << full << 10 << "Right" << full << 12;
    QTest::newRow("Backspace moves left over the blank, erasing nothing")
        << 1 << full << 6 << "Backspace" << full << 4;
    QTest::newRow("Backspace inside a slot") << 1 << full << 2 << "Backspace" << full << 1;
    QTest::newRow("Backspace at the start") << 1 << full << 0 << "Backspace" << full << 0;
    QTest::newRow("Left at the start") << 1 << full << 0 << "Left" << full << 0;
    QTest::newRow("Right at the end") << 1 << full << 16 << "Right" << full << 16;
    QTest::newRow("Right before the last character") << 1 << full << 15 << "Right" << full << 16;
    QTest::newRow("Delete resets to the template") << 1 << full << 8 << "Del" << empty << 0;
    QTest::newRow("a digit overwrites") << 1 << full << 0 << "7"
                                        << "72:30_15.06.1999" << 1;
    QTest::newRow("a digit before a separator skips it") << 1 << full << 7 << "9"
                                                         << "12:30_19.06.1999" << 9;
    QTest::newRow("a digit at the minutes' end skips the blank") << 1 << empty << 4 << "5"
                                                                 << "__:_5___.__.____" << 6;
    QTest::newRow("a blank overwrites like a digit") << 1 << full << 13 << " "
                                                     << "12:30_15.06.1_99" << 14;
    QTest::newRow("a digit at the last position") << 1 << full << 15 << "8"
                                                  << "12:30_15.06.1998" << 16;
    QTest::newRow("a digit after the last position is refused")
        << 1 << full << 16 << "8" << full << 16;
    QTest::newRow("keypad digit") << 1 << empty << 0 << "Num+5"
                                  << "5_:_____.__.____" << 1;
    QTest::newRow("keypad Left") << 1 << full << 3 << "Num+Left" << full << 1;
    QTest::newRow("a digit with Alt is still a digit") << 1 << empty << 0 << "Alt+5"
                                                       << "5_:_____.__.____" << 1;
    for (const char* ignored : {"a", "Z", "-", "+", ".", ":", "/"})
        QTest::newRow(qPrintable(QString("'%1' is ignored").arg(ignored)))
            << 1 << full << 7 << ignored << full << 7;
    for (const char* swallowed :
         {"Home",        "End",        "Up",        "Down",        "PgUp",      "PgDown",
          "Ins",         "Return",     "Enter",     "Esc",         "F2",        "Shift+Left",
          "Shift+Right", "Shift+Home", "Shift+End", "Shift+Space", "Shift+Del", "Shift+Backspace",
          "Ctrl+Left",   "Ctrl+Right", "Ctrl+A",    "Ctrl+V",      "Shift+Ins", "Ctrl+Ins",
          "Ctrl+X",      "Ctrl+Z",     "Ctrl+5",    "Meta+5",      "Alt+Left",  "Ctrl+Tab"})
        QTest::newRow(qPrintable(QString("%1 does nothing").arg(swallowed)))
            << 1 << full << 7 << swallowed << full << 7;
    const QString ymd = "12:30_1999-06-15";
    QTest::newRow("order 2: a digit ending the year skips position 11") << 2 << ymd << 9 << "8"
                                                                        << "12:30_1998-06-15" << 11;
    QTest::newRow("order 2: Right jumps over position 14")
        << 2 << ymd << 12 << "Right" << ymd << 14;
    QTest::newRow("order 2: Left jumps over position 11") << 2 << ymd << 11 << "Left" << ymd << 9;
    QTest::newRow("order 2: the year takes four digits") << 2 << ymd << 8 << "Right" << ymd << 9;
    QTest::newRow("order 0: Backspace over a date separator")
        << 0 << "12:30_06/15/1999" << 9 << "Backspace"
        << "12:30_06/15/1999" << 7;
}

void TestDateFields::keys() {
    QFETCH(int, order);
    QFETCH(QString, before);
    QFETCH(int, caretBefore);
    QFETCH(QString, key);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    auto form = shownForm(settingsFor(order));
    QVERIFY(form);
    QLineEdit* field = form->form().AfterEdit;
    focus(field);
    field->setText(blanks(before));
    field->setCursorPosition(caretBefore);
    press(field, key);
    QCOMPARE(field->text(), blanks(after));
    QCOMPARE(field->cursorPosition(), caretAfter);
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(QApplication::focusWidget(), field);
}

void TestDateFields::workedExample() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    QLineEdit* field = form->form().AfterEdit;
    focus(field);
    QCOMPARE(field->cursorPosition(), 0);
    const QString typed = "1230150699";
    const int carets[] = {1, 3, 4, 6, 7, 9, 10, 12, 13, 14};
    for (int i = 0; i < typed.size(); ++i) {
        press(field, typed.mid(i, 1));
        QCOMPARE(field->cursorPosition(), carets[i]);
    }
    QCOMPARE(field->text(), blanks("12:30_15.06.99__"));

    // Typed faster than events are handled: each skip still comes before the next key.
    press(field, "Del");
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), blanks("12:30_15.06.99__"));
    QCOMPARE(field->cursorPosition(), 14);
}

void TestDateFields::mouse_data() {
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<int>("releaseAt");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("caret");
    QTest::newRow("click before the time separator") << 2 << 2 << false << 3;
    QTest::newRow("click before the blank") << 5 << 5 << false << 6;
    QTest::newRow("click before a date separator") << 8 << 8 << false << 9;
    QTest::newRow("click inside a slot") << 7 << 7 << false << 7;
    QTest::newRow("click at the end") << 16 << 16 << false << 16;
    QTest::newRow("drag from before a separator") << 2 << 12 << false << 3;
    QTest::newRow("drag backwards collapses to the start") << 14 << 10 << false << 10;
    QTest::newRow("double click on a slot") << 14 << 14 << true << 12;
}

void TestDateFields::mouse() {
    QFETCH(int, pressAt);
    QFETCH(int, releaseAt);
    QFETCH(bool, doubleClick);
    QFETCH(int, caret);
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    QLineEdit* field = form->form().AfterEdit;
    focus(field);
    field->setText(blanks("12:30_15.06.1999"));
    if (doubleClick) {
        QTest::mouseDClick(field, Qt::LeftButton, {}, pointFor(field, pressAt));
    } else {
        QTest::mousePress(field, Qt::LeftButton, {}, pointFor(field, pressAt));
        QTest::mouseMove(field, pointFor(field, releaseAt));
        QTest::mouseRelease(field, Qt::LeftButton, {}, pointFor(field, releaseAt));
    }
    settle();
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->cursorPosition(), caret);
    QCOMPARE(field->text(), blanks("12:30_15.06.1999"));
}

void TestDateFields::nothingPastedOrDropped() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    QLineEdit* field = form->form().AfterEdit;
    focus(field);
    const QString text = field->text();
    QVERIFY(!field->acceptDrops());
    QCOMPARE(field->contextMenuPolicy(), Qt::PreventContextMenu);

    QTest::mouseClick(field, Qt::MiddleButton, {}, pointFor(field, 7));
    QCOMPARE(field->text(), text);

    QMimeData data;
    data.setText("12:30 15.06.1999");
    QDragEnterEvent enter(pointFor(field, 0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(field, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(pointFor(field, 0)), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(field, &drop);
    QCOMPARE(field->text(), text);
}

void TestDateFields::tabMovesOnToBefore() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    focus(ui.AfterEdit);
    press(ui.AfterEdit, "Tab");
    QCOMPARE(QApplication::focusWidget(), ui.BeforeEdit);
    QCOMPARE(ui.BeforeEdit->text(), QString::fromStdString(SearchFormProbe(*form).dateTemplate()));
    QCOMPARE(ui.BeforeEdit->cursorPosition(), 0);
    QVERIFY(!SearchFormProbe(*form).afterInForce());  // left holding its template: no bound
    press(ui.BeforeEdit, "Shift+Tab");
    QCOMPARE(QApplication::focusWidget(), ui.AfterEdit);
}

void TestDateFields::badEntryTakesTheFocusBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::newRow("hour 24") << "24:00_15.06.1999" << 0;
    QTest::newRow("blank in the minutes") << "12:_5_15.06.1999" << 3;
    QTest::newRow("hole in the date") << "12:00_12.__.99__" << 9;
    QTest::newRow("31 April") << "12:00_31.04.99__" << 6;
    QTest::newRow("month 0") << "12:00_15.00.1999" << 9;
    QTest::newRow("year 2108") << "12:00_15.06.2108" << 12;
}

void TestDateFields::badEntryTakesTheFocusBack() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    // A good entry first: a bad one afterwards switches its bound off.
    focus(ui.AfterEdit);
    ui.AfterEdit->setText(blanks("10:00_01.01.2000"));
    press(ui.AfterEdit, "Tab");
    QVERIFY(SearchFormProbe(*form).afterInForce());

    focus(ui.AfterEdit);
    ui.AfterEdit->setText(blanks(text));
    press(ui.AfterEdit, "Tab");
    QCOMPARE(QApplication::focusWidget(), ui.AfterEdit);
    QCOMPARE(ui.AfterEdit->cursorPosition(), caret);
    QCOMPARE(ui.AfterEdit->text(), blanks(text));
    QVERIFY(!SearchFormProbe(*form).afterInForce());
    QCOMPARE(SearchFormProbe(*form).restoringFocus(), ui.AfterEdit);
    QCOMPARE(ui.BeforeEdit->text(),
             QString::fromStdString(SearchFormProbe(*form).dateTemplate()));  // entered and left

    // Typing goes on where the caret was put; leaving validates again.
    ui.AfterEdit->setText(blanks("12:00_15.06.1999"));
    press(ui.AfterEdit, "Tab");
    QCOMPARE(QApplication::focusWidget(), ui.BeforeEdit);
    QVERIFY(SearchFormProbe(*form).afterInForce());
    QVERIFY(SearchFormProbe(*form).restoringFocus() == nullptr);
}

void TestDateFields::twoBadFieldsDoNotTossTheFocus() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    ui.BeforeEdit->setText(blanks("99:00_15.06.1999"));
    focus(ui.AfterEdit);
    ui.AfterEdit->setText(blanks("12:00_31.04.1999"));
    int focusChanges = 0;
    QObject watcher;
    connect(qApp, &QApplication::focusChanged, &watcher, [&focusChanges] { ++focusChanges; });
    for (int round = 0; round < 3; ++round) {
        press(ui.AfterEdit, "Tab");
        // Over to Before and back, then quiet.
        const int changes = focusChanges;
        QTest::qWait(50);
        QCOMPARE(focusChanges, changes);
        QCOMPARE(QApplication::focusWidget(), ui.AfterEdit);
        QCOMPARE(ui.AfterEdit->cursorPosition(), 6);
        QCOMPARE(ui.BeforeEdit->text(), blanks("99:00_15.06.1999"));
        QVERIFY(!SearchFormProbe(*form).afterInForce() && !SearchFormProbe(*form).beforeInForce());
    }
    // Once After is good, leaving Before is validated again.
    ui.AfterEdit->setText(blanks("12:00_30.04.1999"));
    press(ui.AfterEdit, "Tab");
    QCOMPARE(QApplication::focusWidget(), ui.BeforeEdit);
    press(ui.BeforeEdit, "Tab");
    QCOMPARE(QApplication::focusWidget(), ui.BeforeEdit);
    QCOMPARE(ui.BeforeEdit->cursorPosition(), 0);
    QCOMPARE(SearchFormProbe(*form).restoringFocus(), ui.BeforeEdit);
    QVERIFY(SearchFormProbe(*form).afterInForce() && !SearchFormProbe(*form).beforeInForce());
}

// QTest's click delivers the press and the release together, as a
// touchpad's tap does: the release comes before the focus can go back to the
// bad field. It starts no search, as a slow click does not; the focus comes
// back, and only until the field is left again: the other field is
// validated as ever.
void TestDateFields::badEntryLeftByClickingSearch_data() {
    QTest::addColumn<QString>("bad");      // the field left with a bad entry
    QTest::addColumn<QString>("toOther");  // the key that leads from it to the other
    QTest::addColumn<QString>("listed");   // after a good entry in the other field
    QTest::newRow("After bad, then Before") << "AfterEdit"
                                            << "Tab"
                                            << "old";
    QTest::newRow("Before bad, then After") << "BeforeEdit"
                                            << "Shift+Tab"
                                            << "new";
}

void TestDateFields::badEntryLeftByClickingSearch() {
    QFETCH(QString, bad);
    QFETCH(QString, toOther);
    QFETCH(QString, listed);
    TestTree tree;
    tree.file("old");
    tree.file("new");
    tree.stamp("old", 2019, 1, 1, 12, 0);
    tree.stamp("new", 2021, 1, 1, 12, 0);
    const NationalSettings dutch{1, '-', ':'};
    auto form = shownForm(dutch, {tree.root()});
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    const SearchFormProbe probe(*form);
    auto* badField = form->findChild<QLineEdit*>(bad);
    QLineEdit* other = badField == ui.AfterEdit ? ui.BeforeEdit : ui.AfterEdit;

    focus(badField);
    for (const char* key : {"1", "2", "3"}) press(badField, key);
    QCOMPARE(badField->text(), blanks("12:3____-__-____"));
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    settle();
    // No run without the bound the field shows; the focus is back before the blank.
    QVERIFY(ui.ResultLabel->text().isEmpty());
    QCOMPARE(form->results().lineCount(), 0);
    QCOMPARE(QApplication::focusWidget(), badField);
    QCOMPARE(badField->cursorPosition(), 4);
    QCOMPARE(probe.restoringFocus(), badField);

    // Cleared and left: its bound off, nothing under way any more.
    press(badField, "Del");
    press(badField, toOther);
    QCOMPARE(QApplication::focusWidget(), other);
    QVERIFY(probe.restoringFocus() == nullptr);

    // Leaving the other field validates it: normalised, in force, and a bad
    // entry there is answered in its turn.
    for (QChar c : QString("2400")) press(other, c);
    press(other, toOther);
    QCOMPARE(QApplication::focusWidget(), other);
    QCOMPARE(other->cursorPosition(), 0);
    press(other, "Del");
    for (QChar c : QString("1200150620")) press(other, c);
    press(other, toOther);
    QCOMPARE(other->text(), blanks("12:00_15-06-2020"));
    QVERIFY(badField == ui.AfterEdit ? probe.beforeInForce() : probe.afterInForce());
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    settle();
    QCOMPARE(listedEntries(*form),
             QStringList{QString::fromStdString(tree.path(listed.toStdString()))});
}

// A menu or another window takes the keyboard for a while; the user comes
// back to the field as it was, half-typed entry and caret included.
void TestDateFields::menusAndOtherWindowsAreNoLeaving() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    focus(ui.AfterEdit);
    for (const char* key : {"1", "2", "3"}) press(ui.AfterEdit, key);
    const QString halfTyped = ui.AfterEdit->text();

    QMenu menu;
    menu.addAction("Item");
    menu.popup(form->mapToGlobal(QPoint(10, 10)));
    settle();
    menu.close();
    settle();
    QCOMPARE(ui.AfterEdit->text(), halfTyped);
    QCOMPARE(ui.AfterEdit->cursorPosition(), 4);
    QVERIFY(SearchFormProbe(*form).restoringFocus() == nullptr);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    settle();
    QCOMPARE(QApplication::focusWidget(), ui.AfterEdit);
    QCOMPARE(ui.AfterEdit->text(), halfTyped);
    QCOMPARE(ui.AfterEdit->cursorPosition(), 4);
    QVERIFY(SearchFormProbe(*form).restoringFocus() == nullptr);
}

void TestDateFields::goodEntryIsShownInNormalForm() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    focus(ui.BeforeEdit);
    for (const char* key : {"1", "2", "3", "0"}) press(ui.BeforeEdit, key);
    press(ui.BeforeEdit, "Tab");
    QCOMPARE(ui.BeforeEdit->text(), blanks("12:30_21.12.2026"));
    QVERIFY(SearchFormProbe(*form).beforeInForce());
    QCOMPARE(SearchFormProbe(*form).before(), packed::pack(2026, 12, 21, 12, 30));

    // Delete, then leaving with the template: the bound goes off, the text stays.
    focus(ui.BeforeEdit);
    press(ui.BeforeEdit, "Del");
    press(ui.BeforeEdit, "Tab");
    QVERIFY(!SearchFormProbe(*form).beforeInForce());
    QCOMPARE(ui.BeforeEdit->text(), QString::fromStdString(SearchFormProbe(*form).dateTemplate()));
}

void TestDateFields::limitsAreExchanged() {
    auto form = shownForm(settingsFor(1));
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();
    focus(ui.AfterEdit);
    ui.AfterEdit->setText(blanks("08:00_02.07.2020"));
    press(ui.AfterEdit, "Tab");
    ui.BeforeEdit->setText(blanks("12:30_15.06.20__"));
    press(ui.BeforeEdit, "Shift+Tab");
    QCOMPARE(QApplication::focusWidget(), ui.AfterEdit);
    QCOMPARE(ui.AfterEdit->text(), blanks("12:30_15.06.2020"));
    QCOMPARE(ui.BeforeEdit->text(), blanks("08:00_02.07.2020"));
    QCOMPARE(SearchFormProbe(*form).after(), packed::pack(2020, 6, 15, 12, 30));
    QCOMPARE(SearchFormProbe(*form).before(), packed::pack(2020, 7, 2, 8, 0));
    QVERIFY(SearchFormProbe(*form).afterInForce() && SearchFormProbe(*form).beforeInForce());

    // Equal moments stay where they are.
    ui.AfterEdit->setText(blanks("08:00_02.07.2020"));
    press(ui.AfterEdit, "Tab");
    QCOMPARE(SearchFormProbe(*form).after(), SearchFormProbe(*form).before());
}

void TestDateFields::searchBetweenTwoBounds() {
    TestTree tree;
    const char* names[] = {"after-1", "after0", "after+1", "before-1", "before0", "before+1"};
    for (const char* name : names) tree.file(name);
    tree.stamp("after-1", 2020, 6, 15, 12, 29, 58);
    tree.stamp("after0", 2020, 6, 15, 12, 30, 0);
    tree.stamp("after+1", 2020, 6, 15, 12, 30, 2);
    tree.stamp("before-1", 2020, 7, 2, 7, 59, 58);
    tree.stamp("before0", 2020, 7, 2, 8, 0, 0);
    tree.stamp("before+1", 2020, 7, 2, 8, 0, 2);
    auto form = shownForm(settingsFor(1), {tree.root()});
    QVERIFY(form);
    Ui::SearchForm& ui = form->form();

    // The later moment typed first: leaving Before exchanges the two.
    focus(ui.AfterEdit);
    for (QChar c : QString("080002072020")) press(ui.AfterEdit, c);
    press(ui.AfterEdit, "Tab");
    QCOMPARE(ui.AfterEdit->text(), blanks("08:00_02.07.2020"));
    for (QChar c : QString("123015062020")) press(ui.BeforeEdit, c);
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);  // takes the focus: Before is left
    settle();
    QCOMPARE(ui.AfterEdit->text(), blanks("12:30_15.06.2020"));
    QCOMPARE(ui.BeforeEdit->text(), blanks("08:00_02.07.2020"));

    QStringList listed = listedEntries(*form);
    listed.sort();
    const QString root = QString::fromStdString(tree.root());
    QCOMPARE(listed, QStringList({root + "after+1", root + "after0", root + "before-1"}));

    // Before cleared: everything from After on.
    focus(ui.BeforeEdit);
    press(ui.BeforeEdit, "Del");
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    settle();
    QVERIFY(!SearchFormProbe(*form).beforeInForce());
    QCOMPARE(form->results().lineCount(), 5);
}

// Random texts in both fields, validated in turn: a field's bound is on only
// while the field shows the normal form of that bound, the exchange included.
void TestDateFields::fieldsShowTheValuesInForce() {
    for (int order : {0, 1, 2}) {
        const NationalSettings national = settingsFor(order);
        TSearchForm form({}, DateTimeSources{national, [] { return Today; }});
        Ui::SearchForm& ui = form.form();
        SearchFormProbe probe(form);
        const DateFieldLayout layout = dateFieldLayout(national);
        QRandomGenerator random(4711u + static_cast<unsigned>(order));
        for (int round = 0; round < 2000; ++round) {
            QLineEdit* field = random.bounded(2) == 0 ? ui.AfterEdit : ui.BeforeEdit;
            std::string text = layout.DTTemplate;
            for (int i = 0; i < DateFieldLength; ++i)
                if (layout.DTMask[static_cast<std::size_t>(i)] == '0' && random.bounded(4) != 0)
                    text[static_cast<std::size_t>(i)] = "0123456789012 "[random.bounded(14)];
            field->setText(QString::fromStdString(text));
            const int badChar = probe.validate(field);
            QVERIFY(badChar >= 0 && badChar <= DateFieldLength);
            for (auto [edit, check, value] :
                 {std::tuple{ui.AfterEdit, probe.afterInForce(), probe.after()},
                  std::tuple{ui.BeforeEdit, probe.beforeInForce(), probe.before()}}) {
                if (!check) continue;
                const DateTimeEntry shown =
                    validateDateTime(edit->text().toStdString(), layout, Today);
                QVERIFY2(shown.inForce && shown.value == value &&
                             shown.normalForm == edit->text().toStdString(),
                         qPrintable(edit->text()));
            }
            if (probe.afterInForce() && probe.beforeInForce())
                QVERIFY(probe.after() <= probe.before());
        }
    }
}

QTEST_MAIN(TestDateFields)
#include "tst_datefields.moc"
