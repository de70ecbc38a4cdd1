// Close and Stop while a file does not answer, as on a network mount whose
// server is gone: a FUSE file system of the test's own whose read of one file
// never returns until the test lets it. And the ways of reading files on
// such a file system: an open that does not answer holds back no finding
// before it, and reads that give a little at a time are read on.

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "ListedEntries.h"
#include "ReadingWays.h"
#include "TSearchForm.h"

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

}  // namespace

class TestUnansweringFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_mount.reset(); }
    void closeEndsTheRunAtOnce();
    void stopWaitsForTheDirectoryShown();
    void findingsBeforeAnUnansweringOpen();
    void windowListsWhatComesBeforeAnUnansweringOpen();
    void shortReadsAreReadOn();

private:
    std::unique_ptr<UnansweringMount> m_mount;
};

void TestUnansweringFile::init() {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("mounting a FUSE file system takes root and /dev/fuse");
    // The tests of the ways of reading files mount the file system whose
    // open sticks.
    const bool opens =
        std::string_view(QTest::currentTestFunction()) != "closeEndsTheRunAtOnce" &&
        std::string_view(QTest::currentTestFunction()) != "stopWaitsForTheDirectoryShown";
    m_mount = std::make_unique<UnansweringMount>(opens ? QStringList{"--open"} : QStringList{});
    QVERIFY2(m_mount->mounted(), "the test's file system could not be mounted");
}

// Close while the window waits for a file that does not answer: the run
// returns at once and the window goes; the worker held by the read is left
// to the kernel.
void TestUnansweringFile::closeEndsTheRunAtOnce() {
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
void TestUnansweringFile::stopWaitsForTheDirectoryShown() {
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

// While the open of c-stuck.txt does not answer, what comes before it is
// listed, on every way of reading; once it answers, the rest.
void TestUnansweringFile::findingsBeforeAnUnansweringOpen() {
    UnansweringMount& mount = *m_mount;
    class SharedSink : public RecordingSink {
    public:
        std::mutex mutex;
        void matched(const std::string& path) override {
            std::lock_guard<std::mutex> lock(mutex);
            RecordingSink::matched(path);
        }
        std::string text(const std::string& root) {
            std::lock_guard<std::mutex> lock(mutex);
            return resultText(root);
        }
    };
    struct Way {
        const char* name;
        unsigned threads;
        FileExaminer::Reading reading;
    };
    std::string seen;
    for (const Way way : {Way{"ring", 8, FileExaminer::Reading::Ring},
                          Way{"system calls", 8, FileExaminer::Reading::SystemCalls},
                          Way{"one thread", 1, FileExaminer::Reading::Ring}}) {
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
    std::uint64_t onRing = 0;
    QCOMPARE(QString::fromStdString(searchEachWay(m_mount->path("short/"), "needle", 1, onRing)),
             QString::fromStdString(eachWay("long.txt\n")));
}

QTEST_MAIN(TestUnansweringFile)
#include "tst_unansweringfile.moc"
