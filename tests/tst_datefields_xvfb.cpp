// The date fields under real mouse and keys, on an X server of the test's
// own: a bad entry left by a click on Search, whether the press and the
// release arrive together (as a touchpad's tap sends them) or apart.
//
// xdotool runs while the application handles nothing, so that what it sends
// is waiting as a whole when the application looks again; every wait after
// it is for a condition, bounded.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ListedEntries.h"
#include "ResultListModel.h"
#include "SearchFormProbe.h"
#include "TSearchForm.h"
#include "TestTree.h"
#include "XvfbServer.h"

namespace {

constexpr int Patience = 10000;  // ms for the application to answer real input

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// The server takes xdotool's requests in order: the pointer is there before
// a button that follows. (--sync would wait forever when it is there already.)
QStringList pointerTo(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return {"mousemove", QString::number(at.x()), QString::number(at.y())};
}

// Counts the mouse presses and releases a widget has been given.
class ButtonEvents : public QObject {
public:
    explicit ButtonEvents(QWidget* widget) { widget->installEventFilter(this); }
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        if (event->type() == QEvent::MouseButtonRelease) ++releases;
        return false;
    }
};

struct Fixture {
    TestTree tree;
    std::unique_ptr<TSearchForm> form;

    // A shown, active window on a tree of an old and a new file, in nl_NL's
    // layout, with After left holding '12:3_ __-__-____' in the making.
    bool make() {
        tree.file("old");
        tree.file("new");
        tree.stamp("old", 2019, 1, 1, 12, 0);
        tree.stamp("new", 2021, 1, 1, 12, 0);
        form = std::make_unique<TSearchForm>(std::vector<std::string>{tree.root()},
                                             DateTimeSources{NationalSettings{1, '-', ':'}, [] {
                                                                 return LocalDate{2026, 12, 21};
                                                             }});
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get(), Patience);
    }
    Ui::SearchForm& ui() { return form->form(); }
};

}  // namespace

class TestDateFieldsRealInput : public QObject {
    Q_OBJECT
private slots:
    void tapOnSearchAfterABadEntry();
    void slowClickOnSearchAfterABadEntry();

private:
    bool typeBadAfter(Fixture& f);
};

// Into After, cleared, then 1, 2, 3: bad at 5, the minutes' units.
bool TestDateFieldsRealInput::typeBadAfter(Fixture& f) {
    QLineEdit* after = f.ui().AfterEdit;
    if (!xdotool(pointerTo(after) << "click"
                                  << "1"))
        return false;
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == after; }, Patience))
        return false;
    if (!xdotool({"key", "Delete", "type", "123"})) return false;
    return QTest::qWaitFor([&] { return after->text() == "12:3    -  -    "; }, Patience);
}

void TestDateFieldsRealInput::tapOnSearchAfterABadEntry() {
    Fixture f;
    QVERIFY(f.make());
    Ui::SearchForm& ui = f.ui();
    const SearchFormProbe probe(*f.form);
    QVERIFY(typeBadAfter(f));

    // Press and release in one go: the release runs the search before the
    // focus can come back. The run goes without the bad bound.
    QVERIFY(xdotool(pointerTo(ui.SearchButton) << "mousedown"
                                               << "1"
                                               << "mouseup"
                                               << "1"));
    QTRY_VERIFY_WITH_TIMEOUT(!ui.ResultLabel->text().isEmpty(), Patience);
    QCOMPARE(f.form->results().lineCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), ui.AfterEdit, Patience);
    QCOMPARE(ui.AfterEdit->cursorPosition(), 4);
    QCOMPARE(probe.restoringFocus(), ui.AfterEdit);

    // Cleared and left: nothing under way any more.
    QVERIFY(xdotool({"key", "Delete", "Tab"}));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), ui.BeforeEdit, Patience);
    QVERIFY(probe.restoringFocus() == nullptr);

    // Before is validated when left: a bad hour brings the focus back to it...
    QVERIFY(xdotool({"type", "2400"}));
    QTRY_COMPARE_WITH_TIMEOUT(ui.BeforeEdit->text(), QString("24:00   -  -    "), Patience);
    QVERIFY(xdotool({"key", "Tab"}));
    QTRY_VERIFY_WITH_TIMEOUT(
        QApplication::focusWidget() == ui.BeforeEdit && ui.BeforeEdit->cursorPosition() == 0,
        Patience);
    // ... and a good entry is shown in full and in force.
    QVERIFY(xdotool({"key", "Delete", "type", "1200150620"}));
    QTRY_COMPARE_WITH_TIMEOUT(ui.BeforeEdit->text(), QString("12:00 15-06-20  "), Patience);
    QVERIFY(xdotool({"key", "Tab"}));
    QTRY_COMPARE_WITH_TIMEOUT(ui.BeforeEdit->text(), QString("12:00 15-06-2020"), Patience);
    QVERIFY(probe.beforeInForce());

    ui.ResultLabel->clear();
    QVERIFY(xdotool(pointerTo(ui.SearchButton) << "click"
                                               << "1"));
    QTRY_VERIFY_WITH_TIMEOUT(!ui.ResultLabel->text().isEmpty(), Patience);
    QCOMPARE(listedEntries(*f.form), QStringList{QString::fromStdString(f.tree.path("old"))});
}

// With time between press and release, the focus is back before the
// release, which then clicks nothing: no search.
void TestDateFieldsRealInput::slowClickOnSearchAfterABadEntry() {
    Fixture f;
    QVERIFY(f.make());
    Ui::SearchForm& ui = f.ui();
    const ButtonEvents search(ui.SearchButton);
    QVERIFY(typeBadAfter(f));

    QVERIFY(xdotool(pointerTo(ui.SearchButton) << "mousedown"
                                               << "1"));
    QTRY_VERIFY_WITH_TIMEOUT(search.presses == 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), ui.AfterEdit, Patience);
    QVERIFY(xdotool({"mouseup", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(search.releases == 1, Patience);
    QCoreApplication::processEvents();
    QVERIFY(ui.ResultLabel->text().isEmpty());
    QCOMPARE(f.form->results().lineCount(), 0);
    QCOMPARE(QApplication::focusWidget(), ui.AfterEdit);
    QCOMPARE(ui.AfterEdit->cursorPosition(), 4);
}

int main(int argc, char* argv[]) { return runOnXvfb<TestDateFieldsRealInput>(argc, argv); }

#include "tst_datefields_xvfb.moc"
