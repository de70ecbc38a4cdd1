// The File and Text fields' drop-down lists under real keys, on an X server
// of the test's own: after a search, typing the beginning of one of its
// texts leaves the field as typed, and the next search takes that text.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "SearchFormProbe.h"
#include "TSearchForm.h"
#include "TestTree.h"
#include "XvfbServer.h"

namespace {

constexpr int Patience = 10000;  // ms for the application to answer real input

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

}  // namespace

class TestFieldHistoryRealInput : public QObject {
    Q_OBJECT
private slots:
    void typedTextIsSearched_data();
    void typedTextIsSearched();
};

void TestFieldHistoryRealInput::typedTextIsSearched_data() {
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("searched");  // first; "<root>" stands for the tree
    QTest::addColumn<QString>("typed");     // then, into the emptied field
    QTest::newRow("Text, a beginning") << "TextComboBox"
                                       << "needle"
                                       << "nee";
    QTest::newRow("Text, a beginning in other case") << "TextComboBox"
                                                     << "needle"
                                                     << "NEE";
    QTest::newRow("File, a beginning") << "FileComboBox"
                                       << "<root>/*.cpp"
                                       << "<root>/*.c";
}

void TestFieldHistoryRealInput::typedTextIsSearched() {
    QFETCH(QString, fieldName);
    QFETCH(QString, searched);
    QFETCH(QString, typed);
    TestTree tree;
    tree.file("a.c", "needle");
    tree.file("a.cpp", "needle");
    QString root = QString::fromStdString(tree.root());
    if (root.endsWith('/')) root.chop(1);
    searched.replace("<root>", root);
    typed.replace("<root>", root);

    TSearchForm form({tree.path("*")});
    Ui::SearchForm& ui = form.form();
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form, Patience));
    ui.IgnoreCaseCheckBox->setChecked(false);  // the text is searched unfolded
    auto* combo = form.findChild<QComboBox*>(fieldName);
    QVERIFY(combo);
    QLineEdit* field = combo->lineEdit();
    const SearchFormProbe probe(form);
    // A search's end shows its summary.
    const auto searchOn = [&](const std::function<bool()>& click) {
        ui.ResultLabel->clear();
        return click() &&
               QTest::qWaitFor([&] { return !ui.ResultLabel->text().isEmpty(); }, Patience);
    };

    combo->setEditText(searched);
    QVERIFY(searchOn([&] {
        ui.SearchButton->click();
        return true;
    }));
    QCOMPARE(combo->itemText(0), searched);

    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), Patience);
    field->clear();
    QVERIFY(xdotool({"type", "--delay", "30", typed}));
    QTRY_VERIFY_WITH_TIMEOUT(field->text().startsWith(typed, Qt::CaseInsensitive), Patience);
    QTest::qWait(200);  // anything that would complete the text has had its turn
    const QString shown = field->text();
    const QString selected = field->selectedText();

    const QPoint button = ui.SearchButton->mapToGlobal(ui.SearchButton->rect().center());
    QVERIFY(searchOn([&] {
        return xdotool(
            {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    }));
    const bool text = fieldName == "TextComboBox";
    const QString taken = QString::fromStdString(text ? probe.searchString() : probe.searchMask());
    // Shown, selected, searched.
    QCOMPARE(QStringList({shown, selected, taken}),
             QStringList({typed, QString(), text ? typed : typed.mid(root.size() + 1)}));
    QCOMPARE(field->text(), typed);
}

int main(int argc, char* argv[]) { return runOnXvfb<TestFieldHistoryRealInput>(argc, argv); }

#include "tst_fieldhistory_xvfb.moc"
