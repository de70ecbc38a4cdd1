// The print dialog with real keys, on an X server of the test's own: Ctrl+P
// in the editor, the file printer picked by typing its name, Tab to the
// file's name, typed, and Return; Escape cancels. What was printed is read
// back from the PDF file.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "PrintRun.h"
#include "PrintedPdf.h"
#include "TEditorForm.h"
#include "TestTree.h"
#include "XvfbServer.h"

namespace {

constexpr int Patience = 10000;  // ms for the application to answer

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Runs `step` once on the print dialog, when it comes up; the progress
// dialog that follows it is the print's own, left alone.
class OnPrintDialog : public QObject {
public:
    explicit OnPrintDialog(std::function<void(QPrintDialog*)> step) : m_step(std::move(step)) {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            m_timer.stop();
            m_step(dialog);
            m_done = true;
        });
        m_timer.start();
    }
    bool done() const { return m_done; }

private:
    std::function<void(QPrintDialog*)> m_step;
    QTimer m_timer;
    bool m_done = false;
};

}  // namespace

class TestPrintRealInput : public QObject {
    Q_OBJECT
private slots:
    void printToAFileWithKeys();
    void escapeCancels();

private:
    // An editor on a file of a few lines, shown, active and loaded.
    bool openEditor(TestTree& tree, QPointer<TEditorForm>& editor);
};

bool TestPrintRealInput::openEditor(TestTree& tree, QPointer<TEditorForm>& editor) {
    tree.file("keys.txt", "first line\nвторая строка\nthird line\n");
    editor = TEditorForm::open(tree.path("keys.txt"), nullptr);
    if (!editor) return false;
    editor->move(0, 0);
    editor->activateWindow();
    if (!QTest::qWaitForWindowActive(editor, Patience)) return false;
    editor->form().Editor->setFocus();
    return QTest::qWaitFor([&] { return !editor->loading(); }, Patience);
}

// The keys go to the dialog while it runs, from a step run on it: the
// test's own code waits until the dialog returns.
void TestPrintRealInput::printToAFileWithKeys() {
    TestTree tree;
    QPointer<TEditorForm> editor;
    QVERIFY(openEditor(tree, editor));
    const QString pdf = QString::fromStdString(tree.path("keys.pdf"));

    OnPrintDialog script([&](QPrintDialog* dialog) {
        QVERIFY(QTest::qWaitForWindowActive(dialog, Patience));
        // The printer list has the focus: typing the start of a name picks
        // it (a space would open the list).
        auto* printers = dialog->findChild<QComboBox*>("printers");
        QTRY_VERIFY_WITH_TIMEOUT(printers->hasFocus(), Patience);
        QVERIFY(xdotool({"type", "--delay", "20", printedpdf::FilePrinter.section(u' ', 0, 0)}));
        QTRY_COMPARE_WITH_TIMEOUT(printers->currentText(), printedpdf::FilePrinter, Patience);
        auto* filename = dialog->findChild<QLineEdit*>("filename");
        QTRY_VERIFY_WITH_TIMEOUT(filename->isEnabled(), Patience);
        for (int tab = 0; tab < 10 && !filename->hasFocus(); ++tab) {
            QVERIFY(xdotool({"key", "Tab"}));
            QTest::qWait(100);
        }
        QVERIFY(filename->hasFocus());
        QVERIFY(xdotool({"key", "ctrl+a"}));
        QVERIFY(xdotool({"type", "--delay", "10", pdf}));
        QTRY_COMPARE_WITH_TIMEOUT(filename->text(), pdf, Patience);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), Patience);
    });
    QVERIFY(xdotool({"key", "ctrl+p"}));
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->findChild<PrintRun*>(), 60000);

    const QStringList pages = printedpdf::pages(pdf);
    QCOMPARE(pages.size(), 1);
    QStringList lines;
    for (const QString& line : pages[0].split(u'\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].startsWith(QString::fromStdString(tree.path("keys.txt"))),
             qPrintable(lines[0]));
    QVERIFY(lines[0].endsWith("page 1 of 1"));
    QCOMPARE(lines.mid(1), QStringList({"first line", "вторая строка", "third line"}));
    delete editor;
}

void TestPrintRealInput::escapeCancels() {
    TestTree tree;
    QPointer<TEditorForm> editor;
    QVERIFY(openEditor(tree, editor));
    for (int round = 0; round < 2; ++round) {
        // The window answers its keys again after a cancel: the dialog comes once more.
        OnPrintDialog script([&](QPrintDialog* dialog) {
            QVERIFY(QTest::qWaitForWindowActive(dialog, Patience));
            auto* printers = dialog->findChild<QComboBox*>("printers");
            QTRY_VERIFY_WITH_TIMEOUT(printers->hasFocus(), Patience);
            QVERIFY(xdotool({"key", "Escape"}));
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), Patience);
        });
        // Xvfb has no window manager to give the focus back to the window.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor, Patience));
        QVERIFY(xdotool({"key", "ctrl+p"}));
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 60000);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!editor->findChild<PrintRun*>());
    }
    delete editor;
}

int main(int argc, char* argv[]) { return runOnXvfb<TestPrintRealInput>(argc, argv); }
#include "tst_print_xvfb.moc"
