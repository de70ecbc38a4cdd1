// Close and Stop while a file does not answer, as on a network mount whose
// server is gone: a FUSE file system of the test's own whose read of one file
// never returns until the test lets it.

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

#include "ListedEntries.h"
#include "TSearchForm.h"

namespace {

/// The file system mounted on a folder of its own while this lives; it is
/// unmounted, and its stuck read let go of, however the test ends.
class UnansweringMount {
public:
    UnansweringMount() {
        m_process.setProgram(QStringLiteral(UNANSWERING_FS));
        m_process.setArguments({m_folder.path()});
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
    /// The stuck read answers from now on.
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

private:
    std::unique_ptr<UnansweringMount> m_mount;
};

void TestUnansweringFile::init() {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("mounting a FUSE file system takes root and /dev/fuse");
    m_mount = std::make_unique<UnansweringMount>();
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

QTEST_MAIN(TestUnansweringFile)
#include "tst_unansweringfile.moc"
