// One real drag between two programs: under a virtual X server of the
// test's own, the real mouse (xdotool) drags a found file from Ferrit's
// result list onto a window of another process (drop_target), which reports
// what it received; once onto one that takes any type, once onto one that
// takes text as a terminal does, by one name alone.

#include <QApplication>
#include <QDrag>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <map>

#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TSearchForm.h"
#include "TestTree.h"
#include "XvfbServer.h"

namespace {

// Every step of the drag is waited for; this bounds each wait.
constexpr int StepTimeoutMs = 20000;

bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(StepTimeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

bool movePointer(QPoint to) {
    return xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
}

// The drop target's report, "key value" a line each.
std::map<QByteArray, QByteArray> report(const QByteArray& output) {
    std::map<QByteArray, QByteArray> values;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0) values[line.left(blank)] = line.mid(blank + 1);
    }
    return values;
}

}  // namespace

class TestRealDrag : public QObject {
    Q_OBJECT
private slots:
    void dragAFoundFileToAnotherProgram_data();
    void dragAFoundFileToAnotherProgram();
};

void TestRealDrag::dragAFoundFileToAnotherProgram_data() {
    QTest::addColumn<QString>("type");  // the one the target takes; empty: any
    QTest::newRow("a target that takes any type") << QString();
    QTest::newRow("a target that takes text/plain;charset=utf-8 alone")
        << QString("text/plain;charset=utf-8");
}

void TestRealDrag::dragAFoundFileToAnotherProgram() {
    QFETCH(QString, type);
    TestTree tree;
    const std::string name = "my caf\xe9.txt";  // a blank, and a byte that is not UTF-8
    tree.file(name);
    // The temporary folder cannot remove a name it cannot decode.
    const auto removeFile = qScopeGuard([&] { std::remove(tree.path(name).c_str()); });
    TSearchForm form({tree.path("*.txt")});
    form.move(0, 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    ResultListBox* list = form.form().ListBox;
    QCOMPARE(list->rowCount(), 1);

    QProcess target;
    QStringList arguments = {"800", "100"};
    if (!type.isEmpty()) arguments << type;
    target.start(QStringLiteral(DROP_TARGET_PATH), arguments);
    QVERIFY(target.waitForStarted(StepTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return target.canReadLine(); }, StepTimeoutMs));
    const QList<QByteArray> ready = target.readLine().trimmed().split(' ');
    QCOMPARE(ready.value(0), QByteArray("ready"));
    const QPoint dropAt(ready.value(1).toInt(), ready.value(2).toInt());

    // Press on the entry: it is selected.
    const QPoint row = list->viewport()->mapToGlobal(QPoint(40, list->rowHeight() / 2));
    QVERIFY(movePointer(row));
    QVERIFY(xdotool({"mousedown", "1"}));
    QVERIFY(QTest::qWaitFor([&] { return list->currentRow() == 0; }, StepTimeoutMs));

    // The drag runs an event loop of its own from the first motion on; the
    // rest of the gesture is driven from inside it. The button is let go
    // once the target has accepted the drag, as a person would wait for
    // the pointer to say so.
    bool released = false;
    auto release = [&] {
        if (released) return;
        released = true;
        xdotool({"mouseup", "1"});
    };
    connect(list, &ResultListBox::startDrag, this, [&](ResultDragData&) {
        QTimer::singleShot(0, list, [&] {
            QDrag* drag = list->findChild<QDrag*>();
            if (!drag) return release();
            connect(drag, &QDrag::actionChanged, list, [&](Qt::DropAction action) {
                if (action == Qt::CopyAction) release();
            });
            movePointer((row + dropAt) / 2);
            movePointer(dropAt);
        });
    });
    // Should the target never accept, the button is let go all the same.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, release);
    watchdog.start(StepTimeoutMs);
    QVERIFY(movePointer(row + QPoint(30, 0)));
    QVERIFY(
        QTest::qWaitFor([&] { return target.state() == QProcess::NotRunning; }, 3 * StepTimeoutMs));
    QVERIFY(released);

    const std::map<QByteArray, QByteArray> values = report(target.readAllStandardOutput());
    const auto received = [&](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? QByteArray() : found->second;
    };
    const QByteArray path = QByteArray::fromStdString(tree.path(name));
    QCOMPARE(received("urls"), QByteArray("1"));
    QCOMPARE(QByteArray::fromHex(received("uri-list")),
             "file://" + path.toPercentEncoding("/") + "\r\n");
    // The plain text shows what cannot be text as U+FFFD.
    const QByteArray text = QByteArray::fromStdString(tree.path("my caf\xef\xbf\xbd.txt"));
    QCOMPARE(QByteArray::fromHex(received("plain")), text);
    if (!type.isEmpty()) QCOMPARE(QByteArray::fromHex(received("typed")), text);
    QCOMPARE(received("possible").toInt(), int(Qt::CopyAction));
    QCOMPARE(received("proposed").toInt(), int(Qt::CopyAction));
    QCOMPARE(received("action").toInt(), int(Qt::CopyAction));
    QCOMPARE(list->rowCount(), 1);  // the source list is as it was
}

int main(int argc, char* argv[]) { return runOnXvfb<TestRealDrag>(argc, argv); }

#include "tst_realdrag.moc"
