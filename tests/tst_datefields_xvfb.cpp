// The date fields under real mouse and keys, on an X server of the test's
// own: a bad entry left by a click on Search, whether the press and the
// release arrive together (as a touchpad's tap sends them) or apart.
//
// xdotool runs while the application handles nothing, so that what it sends
// is waiting as a whole when the application looks again; every wait after
// it is for a condition, bounded (a slow click's held button aside).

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

    // A shown, active window on a tree of an old and a new file, in de_DE's
    // layout.
    bool make() {
        tree.file("old");
        tree.file("new");
        tree.stamp("old", 2019, 1, 1, 12, 0);
        tree.stamp("new", 2021, 1, 1, 12, 0);
        form = std::make_unique<TSearchForm>(std::vector<std::string>{tree.root()},
                                             DateTimeSources{NationalSettings{1, '.', ':'}, [] {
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
    void clickOnSearchAfterABadEntry_data();
    void clickOnSearchAfterABadEntry();
};

void TestDateFieldsRealInput::clickOnSearchAfterABadEntry_data() {
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<bool>("tap");
    QTest::addColumn<QString>("listed");  // with 12:00 01.01.2020 in the field
    QTest::newRow("After, a tap") << "AfterEdit" << true << "new";
    QTest::newRow("After, a slow press") << "AfterEdit" << false << "new";
    QTest::newRow("Before, a tap") << "BeforeEdit" << true << "old";
    QTest::newRow("Before, a slow press") << "BeforeEdit" << false << "old";
}

// A click on Search that leaves a date field holding a bad entry starts no
// search, whether its press and release arrive together (as a touchpad's tap
// sends them) or apart, when the focus is back before the release. Either
// way the focus goes back to the offending character, and once the entry is
// good the same click searches within it.
void TestDateFieldsRealInput::clickOnSearchAfterABadEntry() {
    QFETCH(QString, fieldName);
    QFETCH(bool, tap);
    QFETCH(QString, listed);
    Fixture f;
    QVERIFY(f.make());
    Ui::SearchForm& ui = f.ui();
    const SearchFormProbe probe(*f.form);
    auto* field = f.form->findChild<QLineEdit*>(fieldName);
    QVERIFY(field);
    const ButtonEvents search(ui.SearchButton);

    const auto enter = [&](const QString& digits, const QString& shown) {
        if (!xdotool(pointerTo(field) << "click"
                                      << "1"))
            return false;
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, Patience))
            return false;
        if (!xdotool({"key", "Delete", "type", digits})) return false;
        return QTest::qWaitFor([&] { return field->text() == shown; }, Patience);
    };
    const auto clickSearch = [&] {
        const int releases = search.releases;
        if (tap) {
            if (!xdotool(pointerTo(ui.SearchButton) << "click"
                                                    << "1"))
                return false;
        } else {
            if (!xdotool(pointerTo(ui.SearchButton) << "mousedown"
                                                    << "1"))
                return false;
            // A person's slow click: the button is held while the
            // application goes on handling events.
            if (!QTest::qWaitFor([&] { return search.presses > search.releases; }, Patience))
                return false;
            QTest::qWait(800);
            if (!xdotool({"mouseup", "1"})) return false;
        }
        return QTest::qWaitFor([&] { return search.releases > releases; }, Patience);
    };

    QVERIFY(enter("120015132026", "12:00 15.13.2026"));  // bad at the month
    QVERIFY(clickSearch());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, Patience);
    QCoreApplication::processEvents();
    QVERIFY2(ui.ResultLabel->text().isEmpty(), qPrintable(ui.ResultLabel->text()));
    QCOMPARE(f.form->results().lineCount(), 0);
    QCOMPARE(field->cursorPosition(), 9);
    QCOMPARE(probe.restoringFocus(), field);

    QVERIFY(enter("1200010120", "12:00 01.01.20  "));
    QVERIFY(clickSearch());
    QTRY_VERIFY_WITH_TIMEOUT(!ui.ResultLabel->text().isEmpty(), Patience);
    QCOMPARE(field->text(), QString("12:00 01.01.2020"));
    QCOMPARE(listedEntries(*f.form),
             QStringList{QString::fromStdString(f.tree.path(listed.toStdString()))});
}

int main(int argc, char* argv[]) { return runOnXvfb<TestDateFieldsRealInput>(argc, argv); }

#include "tst_datefields_xvfb.moc"
