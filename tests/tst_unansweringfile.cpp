// Close and Stop while a file does not answer, as on a network mount whose
// server is gone: a FUSE file system of the test's own whose read (or open)
// of one file never returns until the test lets it, on many threads and on
// one, where the window's thread still opens and reads nothing; and View
// on that file, whose window opens, answers and closes at once, as the
// program ends at once on Close with that window open. And the ways
// of reading files on such a file system: an open that does not answer
// holds back no finding before it, and reads that give a little at a time
// are read on.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "ListedEntries.h"
#include "ReadingWays.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TEditorForm.h"
#include "TSearchForm.h"
#include "ThreadedWalk.h"

namespace {

/// The file system mounted on a folder of its own while this lives; it is
/// unmounted, and its stuck read let go of, however the test ends.
class UnansweringMount {
public:
    explicit UnansweringMount(const QStringList& options = {}) {
        m_process.setProgram(QStringLiteral(UNANSWERING_FS));
        m_process.setArguments(QStringList{m_folder.path()} + options);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
        if (!m_process.waitForStarted()) return;
        struct stat folder {};
        struct stat file {};
        for (int i = 0; i < 500 && !m_mounted; ++i) {
            m_mounted = ::stat(m_folder.path().toLocal8Bit(), &folder) == 0 &&
                        ::stat(path("a.txt").c_str(), &file) == 0;
            if (!m_mounted) QTest::qWait(20);
        }
    }
    ~UnansweringMount() {
        letGo();
        ::umount2(m_folder.path().toLocal8Bit(), MNT_DETACH);
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool mounted() const { return m_mounted; }
    std::string root() const { return m_folder.path().toStdString() + '/'; }
    std::string path(const std::string& name) const { return root() + name; }
    /// The file system's process, which letGo() signals.
    qint64 server() const { return m_process.processId(); }
    /// The stuck read answers from now on (with --open: the stuck opens
    /// waiting now answer).
    void letGo() {
        if (m_process.state() == QProcess::Running) ::kill(m_process.processId(), SIGUSR1);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_mounted = false;
};

// While it lives, the search runs on one thread: the descriptor limit is
// just below what many threads take.
class OneThread {
public:
    OneThread() {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        rlimit low = m_before;
        low.rlim_cur = ThreadedWalk::FewestDescriptors - 1;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~OneThread() { ::setrlimit(RLIMIT_NOFILE, &m_before); }
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;

private:
    rlimit m_before{};
};

// The search window set to search the mount for "needle", shown.
struct SearchingWindow {
    explicit SearchingWindow(const UnansweringMount& mount)
        : form({mount.root(), "needle"}), ui(form.form()) {
        ui.IncludeSubsCheckBox->setChecked(true);
        form.show();
    }
    TSearchForm form;
    Ui::SearchForm& ui;
};

// Runs `during` each time the search dispatches events.
void onEachDispatch(QObject* owner, std::function<void()> during) {
    auto* timer = new QTimer(owner);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, owner, during);
    timer->start();
}

// Lets go of the mount's stuck file after a while from a thread of its own,
// should the window's thread wait for the file after all: the test then ends
// and tells so.
class Watchdog {
public:
    explicit Watchdog(const UnansweringMount& mount)
        : m_thread([this, server = static_cast<pid_t>(mount.server())] {
              std::unique_lock hold(m_mutex);
              if (!m_done.wait_for(hold, std::chrono::seconds(8), [this] { return m_over; }))
                  ::kill(server, SIGUSR1);  // as letGo() does
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard hold(m_mutex);
            m_over = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;  // guarded by m_mutex
    std::thread m_thread;
};

QString panel(TEditorForm& editor, int number) {
    return editor.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(number))->text();
}

// The child process of programEndsAtOnceWithAnEditorLoading, as the program
// runs: the search window lists the mount's files by name, View opens the
// one that does not answer, and the search window is closed; main returns
// and the windows go. It says on standard output when it closes the window,
// and when the program's end has run, the last that the process does: a
// thread that the kernel holds in a read is left to it.
int viewAndClose(int argc, char* argv[]) {
    std::atexit([] {
        std::fputs("ended\n", stdout);
        std::fflush(stdout);
    });
    QApplication application(argc, argv);
    const std::string root = argv[2];
    TSearchForm form({root + "*"});
    form.show();
    QTest::mouseClick(form.form().SearchButton, Qt::LeftButton);
    for (int row = 0; row < form.results().lineCount(); ++row)
        if (form.results().line(row) == root + "b-stuck.txt")
            form.form().ListBox->setCurrentRow(row);
    QTest::mouseClick(form.form().EditButton, Qt::LeftButton);
    const QList<TEditorForm*> editors = form.findChildren<TEditorForm*>();
    const bool loading = editors.size() == 1 && editors[0]->isVisible() && editors[0]->loading();
    std::printf("closing, %s\n", loading ? "the editor loading" : "no editor loading");
    std::fflush(stdout);
    QTimer::singleShot(0, &form,
                       [&form] { QTest::mouseClick(form.form().QuitButton, Qt::LeftButton); });
    return application.exec();
}

}  // namespace

class TestUnansweringFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_mount.reset(); }
    void closeEndsTheRunAtOnce_data() { cases(true); }
    void closeEndsTheRunAtOnce();
    void stopWaitsForTheDirectoryShown_data();
    void stopWaitsForTheDirectoryShown();
    void whatCameBeforeIsShownWhileTheFileWaits_data() { cases(true); }
    void whatCameBeforeIsShownWhileTheFileWaits();
    void ferritFindWritesOutWhatItFound_data() { cases(false); }
    void ferritFindWritesOutWhatItFound();
    void findingsBeforeAnUnansweringOpen();
    void windowListsWhatComesBeforeAnUnansweringOpen();
    void shortReadsAreReadOn();
    void viewOfTheFile_data() { stuckRows(); }
    void viewOfTheFile();
    void programEndsAtOnceWithAnEditorLoading_data() { stuckRows(); }
    void programEndsAtOnceWithAnEditorLoading();

private:
    // The file's read or its open never returns, on many threads or one.
    static void cases(bool window);
    // The file's read or its open never returns.
    static void stuckRows();
    bool mount(bool openStuck);
    bool mountWith(const QStringList& options);
    bool mountForRow(std::optional<OneThread>& one);
    std::unique_ptr<UnansweringMount> m_mount;
};

void TestUnansweringFile::cases(bool window) {
    QTest::addColumn<bool>("openStuck");
    QTest::addColumn<bool>("oneThread");
    QTest::newRow("read, many threads") << false << false;
    QTest::newRow("read, one thread") << false << true;
    QTest::newRow("open, one thread") << true << true;
    if (!window) QTest::newRow("open, many threads, system calls") << true << false;
}

void TestUnansweringFile::init() {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("mounting a FUSE file system takes root and /dev/fuse");
}

bool TestUnansweringFile::mount(bool openStuck) {
    return mountWith(openStuck ? QStringList{"open"} : QStringList{});
}

bool TestUnansweringFile::mountWith(const QStringList& options) {
    m_mount = std::make_unique<UnansweringMount>(options);
    return m_mount->mounted();
}

// The row's file system mounted, and the process held to one thread of the
// search where the row says so.
bool TestUnansweringFile::mountForRow(std::optional<OneThread>& one) {
    QFETCH(bool, openStuck);
    QFETCH(bool, oneThread);
    if (!mount(openStuck)) return false;
    if (oneThread) one.emplace();
    return true;
}

// Close while the window waits for a file that does not answer: the run
// returns at once and the window goes; the worker held by the read is left
// to the kernel.
void TestUnansweringFile::closeEndsTheRunAtOnce() {
    std::optional<OneThread> one;
    QVERIFY2(mountForRow(one), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    SearchingWindow window(mount);
    TSearchForm& form = window.form;
    Ui::SearchForm& ui = window.ui;
    const QString stuck = QString::fromStdString(mount.path("b-stuck.txt"));
    int namingIt = 0;
    QElapsedTimer sinceClose;
    onEachDispatch(&form, [&] {
        // Closed once the progress line has named the file for a while.
        if (!sinceClose.isValid() && ui.DirLabel->text().endsWith(stuck) && ++namingIt == 5) {
            sinceClose.start();
            form.close();
        }
    });
    // Should the run wait for the file after all, it is let go of after a
    // while, so that the test ends and tells so.
    QTimer::singleShot(8000, &form, [&mount] { mount.letGo(); });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY2(sinceClose.isValid(), "the progress line never named the file that does not answer");
    const qint64 took = sinceClose.elapsed();
    QVERIFY(!form.searchRunning());
    QVERIFY(!form.isVisible());
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("the run ended %1 ms after Close").arg(took)));
}

// Stop keeps its meaning: the directory shown is finished whole, so the run
// waits for the file, naming it, and lists it once it answers; nothing after
// that directory is searched.
void TestUnansweringFile::stopWaitsForTheDirectoryShown_data() {
    QTest::addColumn<bool>("oneThread");
    QTest::newRow("many threads") << false;
    QTest::newRow("one thread") << true;
}

void TestUnansweringFile::stopWaitsForTheDirectoryShown() {
    QFETCH(bool, oneThread);
    QVERIFY2(mount(false), "the test's file system could not be mounted");
    std::optional<OneThread> one;
    if (oneThread) one.emplace();
    UnansweringMount& mount = *m_mount;
    SearchingWindow window(mount);
    TSearchForm& form = window.form;
    Ui::SearchForm& ui = window.ui;
    const QString stuck = QString::fromStdString(mount.path("b-stuck.txt"));
    QElapsedTimer sinceStop;
    bool namedWhileWaiting = true;
    onEachDispatch(&form, [&] {
        if (!sinceStop.isValid()) {
            if (ui.DirLabel->text().endsWith(stuck)) {
                sinceStop.start();
                QTest::mouseClick(ui.StopButton, Qt::LeftButton);
            }
        } else if (sinceStop.elapsed() < 1000) {
            namedWhileWaiting = namedWhileWaiting && ui.DirLabel->text().endsWith(stuck);
        } else {
            mount.letGo();
        }
    });
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    QVERIFY(sinceStop.isValid());
    QVERIFY2(sinceStop.elapsed() >= 1000, "the run did not wait for the file");
    QVERIFY(namedWhileWaiting);
    QCOMPARE(listedEntries(form), QStringList({QString::fromStdString(mount.path("a.txt")), stuck,
                                               QString::fromStdString(mount.path("c.txt"))}));
    QVERIFY2(ui.ResultLabel->text().startsWith("3 matches found. 3 files in 1 directory"),
             qPrintable(ui.ResultLabel->text()));
}

// While the walk waits for the file, the window lists what was found before
// it and its progress line names the file; once the file answers, the run
// goes on to the end.
void TestUnansweringFile::whatCameBeforeIsShownWhileTheFileWaits() {
    std::optional<OneThread> one;
    QVERIFY2(mountForRow(one), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    SearchingWindow window(mount);
    TSearchForm& form = window.form;
    const QString stuck = QString::fromStdString(mount.path("b-stuck.txt"));
    const QString a = QString::fromStdString(mount.path("a.txt"));
    QElapsedTimer sinceShown;
    QString seen;
    onEachDispatch(&form, [&] {
        if (!sinceShown.isValid()) {
            if (window.ui.DirLabel->text().endsWith(stuck) && listedEntries(form) == QStringList{a})
                sinceShown.start();
        } else if (sinceShown.elapsed() < 500) {
            if (!window.ui.DirLabel->text().endsWith(stuck) ||
                listedEntries(form) != QStringList{a})
                seen = window.ui.DirLabel->text() + " | " + listedEntries(form).join(' ');
        } else {
            mount.letGo();
        }
    });
    QTimer::singleShot(8000, &form, [&mount] { mount.letGo(); });
    QTest::mouseClick(window.ui.SearchButton, Qt::LeftButton);
    QVERIFY2(sinceShown.isValid(), "a.txt was not listed while the file after it waited");
    QVERIFY2(seen.isEmpty(), qPrintable(seen));
    QCOMPARE(listedEntries(form),
             QStringList({a, stuck, QString::fromStdString(mount.path("c.txt")),
                          QString::fromStdString(mount.path("d/e.txt"))}));
}

// ferrit-find's output read from a pipe: what it found before the file is
// there while it waits for the file, not only once the file answers.
void TestUnansweringFile::ferritFindWritesOutWhatItFound() {
    QFETCH(bool, openStuck);
    QFETCH(bool, oneThread);
    QVERIFY2(mount(openStuck), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    QProcess find;
    find.setProgram(QStringLiteral(FERRIT_FIND_PATH));
    find.setArguments(QStringList{"-r"} +
                      (oneThread ? QStringList{"-j", "1"} : QStringList{"--io", "syscalls"}) +
                      QStringList{QString::fromStdString(mount.path("*")), "needle"});
    find.start();
    QVERIFY(find.waitForStarted());
    const QByteArray a = mount.path("a.txt").c_str() + QByteArray("\n");
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (out.size() < a.size() && waited.elapsed() < 5000 && find.state() == QProcess::Running) {
        find.waitForReadyRead(100);
        out += find.readAllStandardOutput();
    }
    const bool running = find.state() == QProcess::Running;
    const QByteArray whileWaiting = out;
    mount.letGo();
    QVERIFY(find.waitForFinished(10000));
    out += find.readAllStandardOutput();
    QVERIFY2(running, "ferrit-find did not wait for the file");
    QVERIFY2(whileWaiting == a, whileWaiting.constData());
    QCOMPARE(find.exitCode(), 0);
    QCOMPARE(out.count('\n'), 4);
}

// While the open of c-stuck.txt does not answer, what comes before it is
// listed, on every way of reading; once it answers, the rest.
void TestUnansweringFile::findingsBeforeAnUnansweringOpen() {
    QVERIFY2(mountWith({"--open"}), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    class SharedSink : public RecordingListener {
    public:
        std::mutex mutex;
        void matched(const std::string& path) override {
            std::lock_guard<std::mutex> lock(mutex);
            RecordingListener::matched(path);
        }
        std::string text(const std::string& root) {
            std::lock_guard<std::mutex> lock(mutex);
            return resultText(root);
        }
    };
    std::string seen;
    for (const ReadingWay& way : readingWays()) {
        SearchCriteria criteria;
        criteria.SearchRoot = mount.root();
        criteria.SearchMask = "*";
        criteria.SearchString = "needle";
        SharedSink sink;
        sink.fold = false;
        SearchEngine engine(criteria, sink);
        engine.setThreads(way.threads);
        engine.setReading(way.reading);
        std::thread search([&engine] { engine.run(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        seen += std::string(way.name) + ", waiting:\n" + sink.text(mount.root());
        mount.letGo();
        search.join();
        seen += "then:\n" + sink.text(mount.root());
    }
    std::string expected;
    for (const char* way : {"ring", "system calls", "one thread"})
        expected += std::string(way) +
                    ", waiting:\na.txt\nb.txt\nthen:\na.txt\nb.txt\nc-stuck.txt\nd.txt\n";
    QCOMPARE(QString::fromStdString(seen), QString::fromStdString(expected));
}

// The window, searching as it does by default, lists the files before the
// one whose open does not answer while it waits, and the rest once it
// answers.
void TestUnansweringFile::windowListsWhatComesBeforeAnUnansweringOpen() {
    QVERIFY2(mountWith({"--open"}), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    SearchingWindow window(mount);
    TSearchForm& form = window.form;
    window.ui.IncludeSubsCheckBox->setChecked(false);
    QElapsedTimer sinceSearch;
    QStringList whileWaiting;
    onEachDispatch(&form, [&] {
        if (sinceSearch.isValid() && sinceSearch.elapsed() >= 1000 && whileWaiting.isEmpty()) {
            whileWaiting = listedEntries(form);
            whileWaiting.prepend("waiting:");
            mount.letGo();
        }
    });
    sinceSearch.start();
    QTest::mouseClick(window.ui.SearchButton, Qt::LeftButton);
    const auto path = [&mount](const char* name) {
        return QString::fromStdString(mount.path(name));
    };
    QCOMPARE(whileWaiting, QStringList({"waiting:", path("a.txt"), path("b.txt")}));
    QCOMPARE(listedEntries(form),
             QStringList({path("a.txt"), path("b.txt"), path("c-stuck.txt"), path("d.txt")}));
}

// A file whose reads give 4,096 bytes at most is read until a read gives no
// byte: its text at 10,000 is found, on every way of reading.
void TestUnansweringFile::shortReadsAreReadOn() {
    QVERIFY2(mountWith({"--open"}), "the test's file system could not be mounted");
    std::uint64_t onRing = 0;
    QCOMPARE(QString::fromStdString(searchEachWay(m_mount->path("short/"), "needle", 1, onRing)),
             QString::fromStdString(eachWay("long.txt\n")));
}

void TestUnansweringFile::stuckRows() {
    QTest::addColumn<bool>("openStuck");
    QTest::newRow("its read does not answer") << false;
    QTest::newRow("its open does not answer") << true;
}

// View on the file: the window opens at once, says that it is loading,
// answers and can be closed at once; once the file answers, its text comes in.
void TestUnansweringFile::viewOfTheFile() {
    QFETCH(bool, openStuck);
    QVERIFY2(mount(openStuck), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    const Watchdog watchdog(mount);
    QWidget owner;
    const std::string stuck = mount.path("b-stuck.txt");
    for (const bool close : {true, false}) {
        QElapsedTimer clock;
        clock.start();
        QPointer<TEditorForm> editor = TEditorForm::open(stuck, &owner);
        const qint64 took = clock.elapsed();
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("View took %1 ms").arg(took)));
        QVERIFY(editor && editor->isVisible());
        QVERIFY(editor->loading());
        QTRY_VERIFY(panel(*editor, 3).startsWith("Loading..."));
        QCOMPARE(editor->lineCount(), 0);
        QTest::qWait(200);  // the window answers meanwhile
        if (close) {
            clock.restart();
            editor->form().CloseMI->trigger();
            QTRY_VERIFY(editor.isNull());
            QVERIFY2(clock.elapsed() < 1000, "closing the window waited for the file");
            continue;
        }
        mount.letGo();
        QTRY_VERIFY(!editor->loading());
        QCOMPARE(editor->form().Editor->toPlainText(), QString("a needle\n"));
        QTRY_COMPARE(panel(*editor, 3), QString());
        editor->close();
    }
}

// Close of the search window with an editor loading the file that does not
// answer: the program ends at once, its own end included (a child process).
void TestUnansweringFile::programEndsAtOnceWithAnEditorLoading() {
    QFETCH(bool, openStuck);
    QVERIFY2(mount(openStuck), "the test's file system could not be mounted");
    UnansweringMount& mount = *m_mount;
    const Watchdog watchdog(mount);
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--view-and-close", QString::fromStdString(mount.root())});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The leak check at the end stops every thread of the process, and one
    // that the kernel holds in a read of the file never stops.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.start();
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QElapsedTimer sinceClose;
    while (!said.endsWith("ended\n") && child.waitForReadyRead(10000)) {
        said += child.readAllStandardOutput();
        if (!sinceClose.isValid() && said.contains('\n')) sinceClose.start();
    }
    const qint64 took = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    mount.letGo();
    const bool ended = child.waitForFinished(5000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    QCOMPARE(said, QByteArray("closing, the editor loading\nended\n"));
    QVERIFY2(took < 1000,
             qPrintable(QStringLiteral("the program ended %1 ms after Close").arg(took)));
    QVERIFY(ended);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char* argv[]) {
    // The child process of programEndsAtOnceWithAnEditorLoading.
    if (argc == 3 && std::string_view(argv[1]) == "--view-and-close")
        return viewAndClose(argc, argv);
    QTEST_MAIN_SETUP()
    TestUnansweringFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unansweringfile.moc"
