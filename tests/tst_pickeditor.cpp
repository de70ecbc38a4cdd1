// Choosing the editor through the real dialog, run from the search window's
// "Use external editor": the loop, the appended lines, the dialog's state
// across openings, Browse, and the external editor started for real.

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <fstream>

#include "ListedEntries.h"
#include "ModalScript.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "SearchFormProbe.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

// The windows as the program makes them at start-up.
struct StartedWindows {
    // The dialog is built on the search window, so `search` has to be declared before `pick`.
    // Destruction runs the other way round: the dialog goes before its parent, which then does not
    // delete it a second time.
    explicit StartedWindows(const std::vector<std::string>& arguments)
        : search(arguments), pick(search.useInternalEditor(), &search) {
        search.setPickEditorDialog(&pick);
    }
    TSearchForm search;
    TEditorForm editor;
    TPickEditorDialog pick;
};

// A tree with one text file, listed by a search in those windows.
struct OneResult {
    OneResult() {
        tree.file("a.txt", "alpha\n");
        QTest::mouseClick(windows.search.form().SearchButton, Qt::LeftButton);
    }
    TestTree tree;
    StartedWindows windows{{tree.path("*.txt")}};
    TSearchForm& form = windows.search;
};

// An empty name is not a null one: "" clears the field and types nothing. `internal` is the state
// wanted in the end, whatever the box shows at first.
struct Choice {
    bool internal;
    QString name;  // null: the field as it is
    bool ok = true;
};

// One showing of the dialog: the check box and the name field set as a user
// does it, then OK or Cancel clicked.
ModalScript::Step choose(Choice choice) {
    // Captured by value, because the step runs when the dialog comes up, after choose() has
    // returned.
    return [choice](QWidget* modal) {
        auto* dialog = qobject_cast<TPickEditorDialog*>(modal);
        QVERIFY(dialog);
        Ui::PickEditorDialog& ui = dialog->form();
        // A click toggles, so it is made only when the box differs from the wanted state. This
        // comes before the typing because the name field is disabled while the internal editor is
        // chosen.
        if (ui.InternalEdCheckBox->isChecked() != choice.internal)
            QTest::mouseClick(ui.InternalEdCheckBox, Qt::LeftButton);
        if (!choice.name.isNull()) {
            ui.EditBox->clear();
            QTest::keyClicks(ui.EditBox, choice.name);
        }
        QTest::mouseClick(choice.ok ? ui.OkBitBtn : ui.CancelBitBtn, Qt::LeftButton);
    };
}

// What the dialog shows: the check box and whether the three external controls are enabled.
QString dialogState(TPickEditorDialog& dialog) {
    // The order is group box, name field, Browse: external with the name vi gives "external on on
    // on 'vi'". The quotes make an empty name or one of blanks visible.
    Ui::PickEditorDialog& ui = dialog.form();
    QString state = ui.InternalEdCheckBox->isChecked() ? "internal" : "external";
    for (QWidget* control :
         {static_cast<QWidget*>(ui.ExternalEdGroupBox), static_cast<QWidget*>(ui.EditBox),
          static_cast<QWidget*>(ui.BrowseBitBtn)})
        state += control->isEnabled() ? " on" : " off";
    return state + " '" + ui.EditBox->text() + "'";
}

// Keeps zero bytes, which the recorded arguments end with. A file that cannot be opened gives an
// empty string, so callers wait for it to exist first.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class TestPickEditor : public QObject {
    Q_OBJECT
private slots:
    void dialogAtStartUp();
    void okWithoutANameAsksAgain();
    void confirmedChoices_data();
    void confirmedChoices();
    void cancelKeepsTheChoiceNotTheDialogState();
    void backToInternalKeepsTheName();
    void browse();
    void externalEditorGetsTheEntry_data();
    void externalEditorGetsTheEntry();
    void missingProgramChangesNothing();
};

void TestPickEditor::dialogAtStartUp() {
    StartedWindows windows({"/"});
    TPickEditorDialog& dialog = windows.pick;
    QCOMPARE(dialog.windowTitle(), QString("Select editor"));
    QCOMPARE(dialogState(dialog), QString("internal off off off ''"));
    QVERIFY(dialog.form().OkBitBtn->isDefault());
    QVERIFY(!dialog.form().OkBitBtn->icon().isNull());
    QVERIFY(!dialog.form().CancelBitBtn->icon().isNull());
    QVERIFY(!windows.editor.isVisible());  // the start-up editor window is never shown

    // Escape is Cancel: nothing changes, also not the item's tick.
    ModalScript script;
    script.then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    windows.search.form().ExternalEditorMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    // Triggering a checkable item flips its tick at once, so after a cancelled dialog the window
    // has to have put it back.
    QVERIFY(!windows.search.form().ExternalEditorMI->isChecked());
    QVERIFY(listedEntries(windows.search).isEmpty());
    QCOMPARE(script.unexpected(), 0);
}

// One trigger leads to two showings: OK with an empty name asks again, and Cancel ends the second.
// The external editor is in force by then, but without a name, so no line has been appended.
void TestPickEditor::okWithoutANameAsksAgain() {
    OneResult searched;
    TSearchForm& form = searched.form;
    const QStringList listed = listedEntries(form);
    QString again;
    bool externalInForce = false;
    ModalScript script;
    script.then(choose({false, ""}));
    script.then([&](QWidget* modal) {
        // Shown again at once, as it was left, with "external" already in force.
        again = dialogState(searched.windows.pick);
        externalInForce = form.form().ExternalEditorMI->isChecked();
        choose({false, QString(), false})(modal);
    });
    form.form().ExternalEditorMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(again, QString("external on on on ''"));
    QVERIFY(externalInForce);
    QVERIFY(form.form().ExternalEditorMI->isChecked());
    QCOMPARE(listedEntries(form), listed);

    // An external editor without a name: View starts nothing and opens no window.
    form.form().ListBox->setCurrentRow(0);
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QVERIFY(form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly).isEmpty());
    QCOMPARE(script.unexpected(), 0);
}

void TestPickEditor::confirmedChoices_data() {
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("internal") << true << QString() << "Using internal editor";
    QTest::newRow("a named program") << false << "my-editor --wait"
                                     << "my-editor --wait";
    // Blanks are not trimmed: unlike the empty name, they end the loop and are appended as they
    // stand.
    QTest::newRow("a name of blanks is a name") << false << "   "
                                                << "   ";
}

void TestPickEditor::confirmedChoices() {
    QFETCH(bool, internal);
    QFETCH(QString, name);
    QFETCH(QString, line);
    StartedWindows windows({"/"});
    TSearchForm& form = windows.search;
    ModalScript script;
    // The same choice twice: its line twice.
    script.then(choose({internal, name})).then(choose({internal, name}));
    // Each trigger takes one step, as a confirmed choice is not asked again. The second showing
    // starts from the state the first one left.
    form.form().ExternalEditorMI->trigger();
    form.form().ExternalEditorMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(listedEntries(form), QStringList({line, line}));
    QCOMPARE(form.form().ExternalEditorMI->isChecked(), !internal);
    QCOMPARE(SearchFormProbe(form).useInternalEditor(), internal);
    QCOMPARE(script.unexpected(), 0);
}

// Cancel drops the choice but not what was typed: the first showing is left external with vi, and
// the second opens just so while the internal editor is still in force.
void TestPickEditor::cancelKeepsTheChoiceNotTheDialogState() {
    StartedWindows windows({"/"});
    TSearchForm& form = windows.search;
    QString next;
    ModalScript script;
    script.then(choose({false, "vi", false}));
    script.then([&](QWidget* modal) {
        next = dialogState(windows.pick);
        choose({true, QString(), false})(modal);
    });
    form.form().ExternalEditorMI->trigger();
    QVERIFY(!form.form().ExternalEditorMI->isChecked());
    QVERIFY(form.useInternalEditor());
    form.form().ExternalEditorMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(next, QString("external on on on 'vi'"));
    QCOMPARE(dialogState(windows.pick), QString("internal off off off 'vi'"));
    QVERIFY(listedEntries(form).isEmpty());
    QCOMPARE(script.unexpected(), 0);
}

void TestPickEditor::backToInternalKeepsTheName() {
    OneResult searched;
    TSearchForm& form = searched.form;
    ModalScript script;
    script.then(choose({false, "/nonexistent/editor"}))
        .then(choose({true, QString()}))
        .then(choose({false, QString()}));  // the name field as it was left
    for (int i = 0; i < 3; ++i) form.form().ExternalEditorMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);
    // The search result comes first, then a line per confirmed choice. The last step types
    // nothing, so the path in the last line shows that the field kept its name while the internal
    // editor was chosen.
    QCOMPARE(listedEntries(form),
             QStringList({QString::fromStdString(searched.tree.path("a.txt")),
                          "/nonexistent/editor", "Using internal editor", "/nonexistent/editor"}));
    QVERIFY(form.form().ExternalEditorMI->isChecked());
}

void TestPickEditor::browse() {
    TestTree tree;
    tree.file("bin/editor");
    StartedWindows windows({"/"});
    TPickEditorDialog& dialog = windows.pick;
    QTest::mouseClick(dialog.form().InternalEdCheckBox, Qt::LeftButton);
    QString title, okText;
    ModalScript script;
    script.then([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        QVERIFY(files);
        QCOMPARE(files->objectName(), QString("OpenDialog"));
        title = files->windowTitle();
        okText = files->labelText(QFileDialog::Accept);
        files->setDirectory(QString::fromStdString(tree.path("bin")));
        // Typed as a user types it: selectFile() leaves the name field alone
        // while it has the focus, which depends on the window's activation.
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, "editor");
        auto* buttons = files->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        QPushButton* ok = buttons->button(QDialogButtonBox::Open);
        QVERIFY(ok && ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    script.then([](QWidget* modal) { qobject_cast<QFileDialog*>(modal)->reject(); });
    QTest::mouseClick(dialog.form().BrowseBitBtn, Qt::LeftButton);
    QCOMPARE(title, QString("Select editor"));
    QCOMPARE(okText, QString("&Ok"));
    QCOMPARE(dialog.form().EditBox->text(), QString::fromStdString(tree.path("bin/editor")));
    // Cancelled: the field stays.
    QTest::mouseClick(dialog.form().BrowseBitBtn, Qt::LeftButton);
    QCOMPARE(script.stepsLeft(), 0);
    QCOMPARE(dialog.form().EditBox->text(), QString::fromStdString(tree.path("bin/editor")));
    QCOMPARE(script.unexpected(), 0);
}

void TestPickEditor::externalEditorGetsTheEntry_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("relative");      // searched as "*.txt" from the tree's folder
    QTest::addColumn<QByteArray>("passed");  // for a relative search; else the absolute path
    // Two blanks in a row: a command line split into words would lose one and pass several
    // arguments.
    QTest::newRow("blanks in the name")
        << QByteArray("my notes  2024.txt") << false << QByteArray();
    // E9 and FF are not valid UTF-8 here, so a path decoded to text and encoded again would reach
    // the program changed.
    QTest::newRow("a name that is not UTF-8")
        << QByteArray("caf\xe9 \xff.txt") << false << QByteArray();
    // A shell would run the touch, drop the quotes and expand the star. The test ends by checking
    // that no file "pwned" exists.
    QTest::newRow("shell syntax in the name")
        << QByteArray("$(touch pwned); 'x' *.txt") << false << QByteArray();
    // A relative search names its results as typed: one that starts with a
    // dash would be read as an option.
    QTest::newRow("a dash first, searched relatively")
        << QByteArray("-dash.txt") << true << QByteArray("./-dash.txt");
    QTest::newRow("no dash, searched relatively")
        << QByteArray("plain-.txt") << true << QByteArray("plain-.txt");
    // The absolute path starts with a slash, so the dashes of the file name cannot be read as an
    // option.
    QTest::newRow("a dash first, searched by absolute path")
        << QByteArray("--all.txt") << false << QByteArray();
}

void TestPickEditor::externalEditorGetsTheEntry() {
    QFETCH(QByteArray, name);
    QFETCH(bool, relative);
    QFETCH(QByteArray, passed);
    TestTree tree;
    tree.file(name.toStdString(), "text\n");
    tree.file("other.dat");
    const QString before = QDir::currentPath();
    if (relative) QVERIFY(QDir::setCurrent(QString::fromStdString(tree.root())));
    // The current folder belongs to the whole process. The guard puts it back on every way out,
    // also after a failed check, and before the tree, declared earlier, is destroyed.
    const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
    StartedWindows windows({tree.path("*.txt")});
    TSearchForm& form = windows.search;
    if (relative) form.form().FileComboBox->setEditText("*.txt");
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    QCOMPARE(form.results().lineCount(), 1);
    ModalScript script;
    // The recorder stands in for an editor: it writes its arguments, each ended by a zero byte, to
    // the file that FERRIT_RECORD_ARGUMENTS names.
    script.then(choose({false, ARGUMENT_RECORDER}));
    form.form().ExternalEditorMI->trigger();
    QCOMPARE(script.stepsLeft(), 0);

    const std::string record = tree.path("arguments");
    // Set before the click because the started program inherits the environment of that moment.
    qputenv("FERRIT_RECORD_ARGUMENTS", QByteArray::fromStdString(record));
    form.form().ListBox->setCurrentRow(0);
    // One argument, the entry's exact bytes (behind "./" where it starts with
    // a dash), from the View button and from the list's View item alike.
    const QByteArray expected =
        relative ? passed : QByteArray::fromStdString(tree.path(name.toStdString()));
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    QTRY_VERIFY(::access(record.c_str(), F_OK) == 0);
    // The single zero byte at the end shows that there was one argument: "-dash.txt" searched
    // relatively must arrive as "./-dash.txt" and a zero byte, nothing more.
    QCOMPARE(QByteArray::fromStdString(readFile(record)), expected + '\0');
    // Without this the next wait would end at once on the first run's file.
    QVERIFY(::unlink(record.c_str()) == 0);
    QAction* viewItem = form.findChild<QAction*>("ResultViewMI");
    QVERIFY(viewItem);
    viewItem->trigger();
    QTRY_VERIFY(::access(record.c_str(), F_OK) == 0);
    QCOMPARE(QByteArray::fromStdString(readFile(record)), expected + '\0');
    QVERIFY(form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly).isEmpty());
    // Looked for in the tree and in the current folder, as a relative name would be created
    // wherever the command ran.
    QVERIFY(::access(tree.path("pwned").c_str(), F_OK) != 0);
    QVERIFY(::access("pwned", F_OK) != 0);
    QCOMPARE(script.unexpected(), 0);
}

// Three ways a start fails: a path that does not exist, a bare name found in no folder of PATH,
// and an existing file that is not executable. Nothing is to change and no message is to appear.
void TestPickEditor::missingProgramChangesNothing() {
    OneResult searched;
    TSearchForm& form = searched.form;
    const std::string notAProgram = searched.tree.path("not-a-program");
    searched.tree.file("not-a-program", "text\n");  // not executable
    for (const std::string& program : {std::string("/nonexistent/editor"),
                                       std::string("no-such-editor-anywhere"), notAProgram}) {
        ModalScript script;
        script.then(choose({false, QString::fromStdString(program)}));
        form.form().ExternalEditorMI->trigger();
        // Taken after the choice has appended its line, so the comparison covers the click on View
        // alone.
        const QStringList listed = listedEntries(form);
        const QString summary = form.form().ResultLabel->text();
        form.form().ListBox->setCurrentRow(0);
        QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
        QTest::qWait(50);  // room for a message box that must not come
        QCOMPARE(script.unexpected(), 0);
        QCOMPARE(listedEntries(form), listed);
        QCOMPARE(form.form().ResultLabel->text(), summary);
        QVERIFY(form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly).isEmpty());
        QVERIFY(form.form().EditButton->isEnabled());
    }
}

QTEST_MAIN(TestPickEditor)
#include "tst_pickeditor.moc"
