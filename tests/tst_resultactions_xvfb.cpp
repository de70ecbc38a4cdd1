// Acting on a found file for real, on an X server and a session bus of the
// test's own: a right click with the real mouse (xdotool) selects the row and
// opens the menu, and what Copy puts on the clipboard another program
// (xclip) reads, and what it puts there while a Copy All is being made
// stays; the Menu key opens the menu once. Open with Default
// Application reaches the desktop's opener (a stand-in xdg-open first on
// PATH, which records what it is given), and Open Containing Folder the file
// manager's ShowItems (file_manager_stub), or the opener with the folder
// where no file manager answers. The test starts with a low soft limit on
// descriptors and raises it as ferrit does: the programs started get the
// low one.
//
// Run with FERRIT_TEST_NO_SESSION_BUS=1, the process has no session bus;
// with FERRIT_TEST_NO_SESSION_BUS=autolaunch, libdbus looks for one with
// dbus-launch (a stand-in that records its limit and finds none).

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "DescriptorLimit.h"
#include "FileDragData.h"
#include "FileManagerCall.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "SessionBus.h"
#include "TSearchForm.h"
#include "TestTree.h"
#include "XvfbServer.h"

namespace {

constexpr int Patience = 10000;  // ms for the application or another program to answer

QString g_opened;       // where the stand-in xdg-open records its limit and arguments
QString g_busLaunched;  // where the stand-in dbus-launch records its limit
QByteArray g_lowLimit;  // the soft limit on descriptors before the raise

bool noSessionBus() { return qEnvironmentVariableIsSet("FERRIT_TEST_NO_SESSION_BUS"); }
bool busAutolaunched() { return qgetenv("FERRIT_TEST_NO_SESSION_BUS") == "autolaunch"; }

// What the stand-in opener records when it is started as it should be:
// with the soft limit the test had before the raise, and `argument`.
QByteArray openerGiven(const QByteArray& argument) {
    return "soft limit " + g_lowLimit + "\n" + argument + "\n";
}

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList pointerTo(QPoint at) {
    return {"mousemove", QString::number(at.x()), QString::number(at.y())};
}

// What a stand-in recorded at `path` once it has run; empty when it did not
// run within `timeout` ms. The record is removed.
QByteArray recorded(const QString& path, int timeout) {
    if (!QTest::qWaitFor([&path] { return QFile::exists(path); }, timeout)) return {};
    QFile record(path);
    if (!record.open(QIODevice::ReadOnly)) return {};
    const QByteArray content = record.readAll();
    record.remove();
    return content;
}

// What the opener recorded: its soft limit, then a line per argument.
QByteArray opened(int timeout = Patience) { return recorded(g_opened, timeout); }

// What another program reads from the clipboard as `type`.
QByteArray clipboardAs(const QString& type) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", type});
    if (!xclip.waitForStarted(Patience)) return "<xclip did not start>";
    // The application answers xclip from its event loop: waited for in it.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, Patience))
        return "<no answer>";
    return xclip.readAllStandardOutput();
}

// A shown, active window that has searched a tree of two files.
struct Searched {
    TestTree tree;
    const std::string odd = "my caf\xe9 #1 100%.txt";  // blanks, '#', '%', not UTF-8
    std::unique_ptr<TSearchForm> form;
    // The temporary folder cannot remove a name it cannot decode.
    ~Searched() { std::remove(tree.path(odd).c_str()); }

    bool make() {
        tree.file("a plain.txt");
        tree.file(odd);
        form = std::make_unique<TSearchForm>(std::vector<std::string>{tree.path("*.txt")});
        form->move(0, 0);
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get(), Patience)) return false;
        QTest::mouseClick(form->form().SearchButton, Qt::LeftButton);
        summary = form->form().ResultLabel->text();
        return list()->rowCount() == 2;
    }
    QString summary;  // the search's
    ResultListBox* list() { return form->form().ListBox; }
    QMenu* menu() { return form->findChild<QMenu*>("ResultPopupMenu"); }
    QAction* item(const char* name) { return menu()->findChild<QAction*>(name); }
    QPoint rowOnScreen(int row) {
        return list()->viewport()->mapToGlobal(
            QPoint(40, row * list()->rowHeight() + list()->rowHeight() / 2));
    }
};

}  // namespace

class TestResultActionsRealInput : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QFile::remove(g_opened); }
    void rightClickSelectsAndCopyReachesAnotherProgram();
    void menuKeyOpensTheMenuOnce();
    void anotherProgramsCopyWinsOverCopyAll();
    void openWithTheDefaultApplication();
    void containingFolder_data();
    void containingFolder();
    void containingFolderWithoutASessionBus();
};

void TestResultActionsRealInput::rightClickSelectsAndCopyReachesAnotherProgram() {
    Searched searched;
    QVERIFY(searched.make());
    ResultListBox* list = searched.list();
    list->setCurrentRow(0);
    QMenu* menu = searched.menu();

    QVERIFY(xdotool(pointerTo(searched.rowOnScreen(1)) << "click"
                                                       << "3"));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), Patience);
    QCOMPARE(list->currentRow(), 1);
    const QPoint copy =
        menu->mapToGlobal(menu->actionGeometry(searched.item("ResultCopyMI")).center());
    QVERIFY(xdotool(pointerTo(copy) << "click"
                                    << "1"));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), Patience);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->ownsClipboard(), Patience);

    const QByteArray url = fileUrl(searched.tree.path(searched.odd));
    QCOMPARE(clipboardAs("text/uri-list"), url + "\r\n");
    QCOMPARE(clipboardAs("x-special/gnome-copied-files"), "copy\n" + url);
    // As text, also to a program that asks by the name with the charset;
    // what cannot be text shows as U+FFFD.
    const QByteArray text =
        QByteArray::fromStdString(searched.tree.path("my caf\xef\xbf\xbd #1 100%.txt"));
    QCOMPARE(clipboardAs("UTF8_STRING"), text);
    QCOMPARE(clipboardAs("text/plain;charset=utf-8"), text);
}

// The toolkit makes a context-menu event of the Menu key and then delivers
// the key itself: the menu opens once, below the selected line.
void TestResultActionsRealInput::menuKeyOpensTheMenuOnce() {
    Searched searched;
    QVERIFY(searched.make());
    ResultListBox* list = searched.list();
    list->setCurrentRow(1);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QMenu* menu = searched.menu();
    int shown = 0;
    connect(menu, &QMenu::aboutToShow, this, [&shown] { ++shown; });
    QVERIFY(xdotool({"key", "Menu"}));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), Patience);
    QTest::qWait(200);
    QCOMPARE(shown, 1);
    QVERIFY(menu->geometry().top() >= searched.rowOnScreen(1).y());
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), Patience);
    QCOMPARE(list->currentRow(), 1);
}

// With the columns shown, Copy All of a long list takes a while; what
// another program puts on the clipboard meanwhile is what stays there.
void TestResultActionsRealInput::anotherProgramsCopyWinsOverCopyAll() {
    Searched searched;
    QVERIFY(searched.make());
    constexpr int Rows = 150'000;
    for (int row = 2; row < Rows; ++row)
        searched.form->results().append(searched.tree.path("a plain.txt"));
    searched.form->results().flush();
    Ui::SearchForm& ui = searched.form->form();
    ui.ShowDateMI->trigger();
    ui.ShowSizeMI->trigger();
    ResultListBox* list = searched.list();
    list->setCurrentRow(0);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString copying = QString("Copying %1 lines...").arg(Rows);

    // Alone, it takes the clipboard once every row is made.
    clipboard->clear();
    QElapsedTimer took;
    took.start();
    QVERIFY(xdotool({"key", "ctrl+shift+c"}));
    QTRY_COMPARE_WITH_TIMEOUT(ui.ResultLabel->text(), copying, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().count(u'\n') == Rows - 1, 120'000);
    const qint64 copyMs = took.elapsed();
    QCOMPARE(clipboardAs("UTF8_STRING").count('\n'), Rows - 1);

    QVERIFY(xdotool({"key", "ctrl+shift+c"}));
    QTRY_COMPARE_WITH_TIMEOUT(ui.ResultLabel->text(), copying, Patience);
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard", "-loops", "1"});
    QVERIFY(xclip.waitForStarted(Patience));
    const auto stopXclip = qScopeGuard([&xclip] {
        xclip.kill();
        xclip.waitForFinished();
    });
    xclip.write("from another program");
    xclip.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(!clipboard->ownsClipboard(), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(ui.ResultLabel->text(), searched.summary, Patience);
    QTest::qWait(static_cast<int>(2 * copyMs) + 500);  // the copy would be done by now
    QVERIFY(!clipboard->ownsClipboard());
    QCOMPARE(clipboardAs("UTF8_STRING"), QByteArray("from another program"));
}

void TestResultActionsRealInput::openWithTheDefaultApplication() {
    Searched searched;
    QVERIFY(searched.make());
    searched.list()->setCurrentRow(1);
    searched.item("ResultOpenMI")->trigger();
    QCOMPARE(opened(), openerGiven(fileUrl(searched.tree.path(searched.odd))));
}

void TestResultActionsRealInput::containingFolder_data() {
    QTest::addColumn<QString>("fileManager");  // how it answers; empty: there is none
    QTest::addColumn<bool>("fallsBack");       // the folder goes to the opener
    QTest::newRow("the file manager answers") << "answer" << false;
    QTest::newRow("the file manager answers with an error") << "error" << true;
    QTest::newRow("the file manager never answers") << "silent" << true;
    QTest::newRow("no file manager") << "" << true;
}

void TestResultActionsRealInput::containingFolder() {
    if (noSessionBus()) QSKIP("needs the test's session bus");
    QFETCH(QString, fileManager);
    QFETCH(bool, fallsBack);
    Searched searched;
    QVERIFY(searched.make());
    QProcess stub;
    const auto stopStub = qScopeGuard([&stub] {
        stub.kill();
        stub.waitForFinished();
    });
    if (!fileManager.isEmpty()) {
        stub.start(QStringLiteral(FILE_MANAGER_STUB), {fileManager});
        QVERIFY(stub.waitForStarted(Patience));
        QTRY_VERIFY_WITH_TIMEOUT(stub.canReadLine(), Patience);
        QCOMPARE(stub.readLine(), QByteArray("ready\n"));
    }
    // Counts the window's timer events while the reply is waited for.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);

    searched.list()->setCurrentRow(1);
    searched.item("ResultFolderMI")->trigger();
    const QByteArray file = fileUrl(searched.tree.path(searched.odd));
    if (!fileManager.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(stub.canReadLine(), Patience);
        QCOMPARE(stub.readLine(), "ShowItems " + file + "\n");  // the one URI, exactly
    }
    if (fallsBack) {
        QCOMPARE(
            opened(),
            openerGiven(fileUrl(searched.tree.root().substr(0, searched.tree.root().size() - 1))));
    } else {
        QCOMPARE(opened(ReplyTimeoutMs + 500), QByteArray());
    }
    // Waiting for a reply that never came, the window went on.
    if (fileManager == "silent") QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TestResultActionsRealInput::containingFolderWithoutASessionBus() {
    if (!noSessionBus()) QSKIP("runs in a process without a session bus");
    Searched searched;
    QVERIFY(searched.make());
    searched.list()->setCurrentRow(0);
    searched.item("ResultFolderMI")->trigger();
    QCOMPARE(opened(),
             openerGiven(fileUrl(searched.tree.root().substr(0, searched.tree.root().size() - 1))));
    if (!busAutolaunched()) return;
    // libdbus runs the installed dbus-launch before any on PATH.
    if (QFile::exists("/usr/bin/dbus-launch")) QSKIP("dbus-launch is installed: not the stand-in");
    QCOMPARE(recorded(g_busLaunched, Patience), "soft limit " + g_lowLimit + "\n");
}

// A script of the test's own at `path` that writes its soft limit on
// descriptors and then `recorded` to the file `record`, and exits with `status`.
bool writeStandIn(const QString& path, const QString& record, const char* recorded, int status) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) return false;
    const QByteArray to = '\'' + QFile::encodeName(record) + '\'';
    script.write(
        "#!/bin/sh\n"
        "{ echo \"soft limit $(ulimit -Sn)\"; " +
        QByteArray(recorded) + "; } > " + to + ".partial && mv " + to + ".partial " + to +
        "\nexit " + QByteArray::number(status) + "\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int main(int argc, char* argv[]) {
    // A known low soft limit under a higher hard one, raised as ferrit raises it.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max / 2);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    g_lowLimit = QByteArray::number(static_cast<qulonglong>(limit.rlim_cur));
    descriptorlimit::raise();

    // The bus's socket, and the stand-ins for the desktop's opener and for
    // dbus-launch first on PATH.
    QTemporaryDir place;
    if (!place.isValid() || !QDir().mkpath(place.filePath("bin"))) return 1;
    g_opened = place.filePath("opened");
    g_busLaunched = place.filePath("bus-launched");
    if (!writeStandIn(place.filePath("bin/xdg-open"), g_opened, "printf '%s\\n' \"$@\"", 0) ||
        !writeStandIn(place.filePath("bin/dbus-launch"), g_busLaunched, ":", 1))
        return 1;
    qputenv("PATH", QFile::encodeName(place.filePath("bin")) + ':' + qgetenv("PATH"));

    SessionBus bus;
    if (busAutolaunched()) {
        // No address and no user bus in the runtime directory: libdbus asks
        // dbus-launch for the X display's bus.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(place.path()));
    } else if (noSessionBus()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(place.filePath("none")));
    } else {
        const std::string address = bus.start(place.path().toStdString(), std::chrono::seconds(30));
        if (address.empty()) {
            std::fprintf(stderr, "%s: could not start dbus-daemon\n", argv[0]);
            return 1;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
    }
    return runOnXvfb<TestResultActionsRealInput>(argc, argv);
}

#include "tst_resultactions_xvfb.moc"
