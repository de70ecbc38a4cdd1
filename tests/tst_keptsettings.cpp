// The INI file, run after run: what one run keeps, the next offers, with the
// start-up state exactly as without it; Clear history; files that cannot be
// read or written; two runs at once; a run killed while it writes.

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

#include "KeptSettings.h"
#include "KeptWindowSizes.h"
#include "ModalScript.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"
#include "TestTree.h"

namespace {

using History = KeptSettings::History;

// One run of the program as main() makes its windows, on the INI file `path`.
struct Run {
    Run(const QString& path, const std::vector<std::string>& arguments)
        : kept(path), search(arguments), pick(search.useInternalEditor(), &search) {
        keptwindowsizes::keepIn(&kept);
        search.setPickEditorDialog(&pick);
        search.setKeptSettings(&kept);
    }
    ~Run() { keptwindowsizes::keepIn(nullptr); }
    KeptSettings kept;
    TSearchForm search;
    TPickEditorDialog pick;

    void searchFor(const QString& files, const QString& text) {
        Ui::SearchForm& ui = search.form();
        ui.FileComboBox->setEditText(files);
        ui.TextComboBox->setEditText(text);
        QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    }
    QStringList list(QComboBox* field) const {
        QStringList items;
        for (int i = 0; i < field->count(); ++i) items << field->itemText(i);
        return items;
    }
    QStringList fileList() const { return list(search.findChild<QComboBox*>("FileComboBox")); }
    QStringList textList() const { return list(search.findChild<QComboBox*>("TextComboBox")); }
};

// The start-up state, which no INI file changes: the fields from the
// arguments, the ticks, the editor in use and the dialog's choice.
void checkStartUpState(Run& run, const QString& fileField, const QString& textField) {
    Ui::SearchForm& ui = run.search.form();
    QCOMPARE(ui.FileComboBox->currentText(), fileField);
    QCOMPARE(ui.TextComboBox->currentText(), textField);
    QVERIFY(ui.IgnoreCaseCheckBox->isChecked() && ui.IgnoreCaseMI->isChecked());
    QVERIFY(!ui.IncludeSubsCheckBox->isChecked() && !ui.IncludeSubsMI->isChecked());
    QVERIFY(!ui.ShowDateMI->isChecked() && !ui.ShowSizeMI->isChecked());
    QVERIFY(!ui.ExternalEditorMI->isChecked());
    QVERIFY(run.search.useInternalEditor());
    QVERIFY(run.pick.form().InternalEdCheckBox->isChecked());
    QVERIFY(!run.pick.form().EditBox->isEnabled());
    QCOMPARE(ui.ListBox->rowCount(), 0);
    QVERIFY(!run.search.searchRunning());
}

QStringList historyIn(const QString& path, const QString& key) {
    const QSettings file(path, QSettings::IniFormat);
    return file.value(key).toStringList();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a child made of the file, and what it said on standard error, as the
// unprivileged user nobody where this process is root.
std::string readAndWriteUnprivileged(const QString& path) {
    return runUnprivileged([path] {
        std::FILE* said = std::tmpfile();
        ::dup2(::fileno(said), 2);
        std::string seen;
        {
            KeptSettings kept(path);
            seen = kept.history(History::File).join(',').toStdString() + '|' +
                   kept.externalEditor().toStdString() + '|';
            // Two writes, each failing where the file cannot be written.
            kept.addToHistory(History::File, "new");
            seen += kept.writeNow() ? "written" : "not written";
            kept.addToHistory(History::File, "newer");
            kept.writeNow();
        }
        std::fflush(stderr);
        std::rewind(said);
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, said);
        return seen + '|' + std::string(buffer, n);
    });
}

}  // namespace

class TestKeptSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void defaultPathFollowsXdg();
    void secondRunOffersWhatTheFirstKept();
    void clearHistory();
    void filesThatCannotBeReadOrWritten_data();
    void filesThatCannotBeReadOrWritten();
    void writesOnlyChangesAtMostOnceASecond();
    void twoRunsAtOnceKeepBoth();
    void runKilledWhileWritingLeavesTheFileWhole();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    QString m_path;
};

void TestKeptSettings::init() {
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    QVERIFY(::chmod(m_config->path().toLocal8Bit().constData(), 0755) == 0);
    m_path = m_config->path() + "/ferrit/ferrit.ini";
}

void TestKeptSettings::defaultPathFollowsXdg() {
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/some/where");
    QCOMPARE(KeptSettings::defaultPath(), QString("/some/where/ferrit/ferrit.ini"));
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    QCOMPARE(KeptSettings::defaultPath(), QDir::homePath() + "/.config/ferrit/ferrit.ini");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(KeptSettings::defaultPath(), QDir::homePath() + "/.config/ferrit/ferrit.ini");
    qputenv("XDG_CONFIG_HOME", before);
}

void TestKeptSettings::secondRunOffersWhatTheFirstKept() {
    TestTree tree;
    tree.file("a.txt", "alpha\n");
    const QString start = QString::fromStdString(tree.path("*"));
    {
        Run first(m_path, {tree.path("*")});
        checkStartUpState(first, start, "");
        QCOMPARE(first.fileList(), QStringList());
        first.searchFor(start, "alpha");
        for (int i = 0; i < 25; ++i)
            first.searchFor(QString::fromStdString(tree.path("*.c")), QString("text %1").arg(i));
        // The dialog's name field, typed and confirmed.
        ModalScript script;
        script.then([](QWidget* modal) {
            auto* dialog = qobject_cast<TPickEditorDialog*>(modal);
            QTest::mouseClick(dialog->form().InternalEdCheckBox, Qt::LeftButton);
            QTest::keyClicks(dialog->form().EditBox, "my editor");
            QTest::mouseClick(dialog->form().OkBitBtn, Qt::LeftButton);
        });
        first.search.form().ExternalEditorMI->trigger();
        QCOMPARE(script.stepsLeft(), 0);
        first.search.form().ListBox->setCurrentRow(0);
        first.search.form().ListBox->setCurrentRow(first.search.form().ListBox->rowCount() - 1);
        TEditorForm* editor = TEditorForm::open(tree.path("a.txt"), &first.search);
        QVERIFY(editor);
        editor->resize(811, 577);
        editor->close();
    }
    Run second(m_path, {tree.path("*"), "beta"});
    checkStartUpState(second, start, "beta");
    QStringList texts;
    for (int i = 24; i >= 5; --i) texts << QString("text %1").arg(i);
    QCOMPARE(second.textList(), texts);  // newest first, 20
    QCOMPARE(second.fileList(), QStringList({QString::fromStdString(tree.path("*.c")), start}));
    QCOMPARE(second.pick.form().EditBox->text(), QString("my editor"));
    TEditorForm* editor = TEditorForm::open(tree.path("a.txt"), &second.search);
    QVERIFY(editor);
    QCOMPARE(editor->size(), QSize(811, 577));
    // A search in the second run goes on top of what the first kept.
    second.searchFor(start, "beta");
    QCOMPARE(second.textList().first(), QString("beta"));
    QCOMPARE(second.textList().size(), 20);
}

void TestKeptSettings::clearHistory() {
    TestTree tree;
    const QString start = QString::fromStdString(tree.path("*"));
    {
        Run first(m_path, {tree.path("*")});
        first.searchFor(start, "alpha");
        first.kept.setExternalEditor("kept editor");
    }
    QCOMPARE(historyIn(m_path, "history/text"), QStringList({"alpha"}));
    {
        Run second(m_path, {tree.path("*"), "typed"});
        QCOMPARE(second.textList(), QStringList({"alpha"}));
        second.search.form().ClearHistoryMI->trigger();
        QCOMPARE(second.textList(), QStringList());
        QCOMPARE(second.fileList(), QStringList());
        checkStartUpState(second, start, "typed");  // the fields' texts stay
    }
    QCOMPARE(historyIn(m_path, "history/text"), QStringList());
    QCOMPARE(historyIn(m_path, "history/file"), QStringList());
    Run third(m_path, {tree.path("*")});
    QCOMPARE(third.textList(), QStringList());
    QCOMPARE(third.pick.form().EditBox->text(), QString("kept editor"));  // not a history
}

// Whatever befalls the file, the program starts with the defaults and says
// so once, however often it tries to write.
void TestKeptSettings::filesThatCannotBeReadOrWritten_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("said");  // what standard error begins with, all of it
    const QByteArray good = "[history]\nfile=kept\n[editor]\nexternal=ed\n";
    QTest::newRow("good") << good << 0644 << 0755 << "kept|ed|written"
                          << "";
    QTest::newRow("bad bytes") << QByteArray("\x00\xff\xfe[[\n\x01", 7) << 0644 << 0755
                               << "||written"
                               << "ferrit: %1 is not a settings file";
    QTest::newRow("not INI") << QByteArray("[history\nfile\n") << 0644 << 0755 << "||written"
                             << "ferrit: %1 is not a settings file";
    QTest::newRow("values of the wrong kind")
        << QByteArray("[history]\nfile=@Size(1 2)\n[windows]\neditor=big\n") << 0644 << 0755
        << "||written"
        << "";
    QTest::newRow("unreadable") << good << 0200 << 0755 << "||written"
                                << "ferrit: cannot read %1";
    QTest::newRow("read-only folder") << good << 0644 << 0555 << "kept|ed|not written"
                                      << "ferrit: cannot write %1";
}

void TestKeptSettings::filesThatCannotBeReadOrWritten() {
    QFETCH(QByteArray, content);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, seen);
    QFETCH(QString, said);
    const QString folder = m_config->path() + "/ferrit";
    QVERIFY(QDir().mkpath(folder));
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The file and its folder the unprivileged user's, with these rights.
    QVERIFY(::chmod(m_path.toLocal8Bit().constData(), fileMode) == 0);
    QVERIFY(::chmod(folder.toLocal8Bit().constData(), folderMode) == 0);
    if (::geteuid() == 0) {
        QVERIFY(::chown(m_path.toLocal8Bit().constData(), 65534, 65534) == 0);
        QVERIFY(::chown(folder.toLocal8Bit().constData(), 65534, 65534) == 0);
    }
    const QString outcome = QString::fromStdString(readAndWriteUnprivileged(m_path));
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    const QStringList parts = outcome.split('|');
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.mid(0, 3).join('|'), seen);
    const QString stderrText = parts[3];
    if (said.isEmpty()) {
        QCOMPARE(stderrText, QString());
    } else {
        QVERIFY2(stderrText.startsWith(said.arg(m_path)), qPrintable(stderrText));
        QCOMPARE(stderrText.count('\n'), 1);  // once
    }
    if (folderMode == 0555) QCOMPARE(bytesOf(m_path), content);  // the old file stays whole
    if (seen.endsWith("|written")) {
        // What the run wrote reads back, whatever was there before.
        ::chmod(m_path.toLocal8Bit().constData(), 0644);
        QCOMPARE(historyIn(m_path, "history/file").mid(0, 2), QStringList({"newer", "new"}));
    }

    // The window starts as ever on such a file.
    ::chmod(m_path.toLocal8Bit().constData(), fileMode);
    TestTree tree;
    std::FILE* saved = std::tmpfile();
    const int keptStderr = ::dup(2);
    ::dup2(::fileno(saved), 2);  // what this process says is not the test's output
    {
        Run run(m_path, {tree.path("*")});
        checkStartUpState(run, QString::fromStdString(tree.path("*")), "");
    }
    ::dup2(keptStderr, 2);
    ::close(keptStderr);
    std::fclose(saved);
}

void TestKeptSettings::writesOnlyChangesAtMostOnceASecond() {
    KeptSettings kept(m_path);
    kept.addToHistory(History::File, "a");
    QTRY_COMPARE_WITH_TIMEOUT(historyIn(m_path, "history/file"), QStringList({"a"}), 500);
    kept.addToHistory(History::File, "b");
    kept.addToHistory(History::File, "c");
    QTest::qWait(300);
    QCOMPARE(historyIn(m_path, "history/file"), QStringList({"a"}));  // not yet
    QTRY_COMPARE_WITH_TIMEOUT(historyIn(m_path, "history/file"), QStringList({"c", "b", "a"}),
                              2000);
    // Nothing that changes nothing is written: a file taken away stays away.
    QVERIFY(QFile::remove(m_path));
    kept.addToHistory(History::File, "c");
    kept.setWindowSize(KeptSettings::Window::Editor, QSize());
    QTest::qWait(1500);
    QVERIFY(!QFile::exists(m_path));
}

void TestKeptSettings::twoRunsAtOnceKeepBoth() {
    QProcess first, second;
    first.start(KEPT_SETTINGS_WRITER, {m_path, "add", "A", "9"});
    second.start(KEPT_SETTINGS_WRITER, {m_path, "add", "B", "9"});
    QVERIFY(first.waitForFinished(30000) && second.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    QStringList kept = historyIn(m_path, "history/file");
    QCOMPARE(kept.size(), 18);
    kept.sort();
    QStringList both;
    for (const char* prefix : {"A", "B"})
        for (int i = 0; i < 9; ++i) both << prefix + QString::number(i);
    QCOMPARE(kept, both);
}

void TestKeptSettings::runKilledWhileWritingLeavesTheFileWhole() {
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.start(KEPT_SETTINGS_WRITER, {m_path, "loop", QString("r%1-").arg(round)});
        QVERIFY(writer.waitForStarted());
        QTest::qWait(150 + 37 * round % 200);
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        const QSettings file(m_path, QSettings::IniFormat);
        QCOMPARE(file.status(), QSettings::NoError);
        const QStringList texts = file.value("history/text").toStringList();
        QVERIFY(!texts.isEmpty());
        for (const QString& text : texts) QVERIFY(text.endsWith(QString(100'000, u'x')));
    }
    // A lock left by a killed run holds up no later one.
    QProcess next;
    next.start(KEPT_SETTINGS_WRITER, {m_path, "add", "after", "1"});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(historyIn(m_path, "history/file"), QStringList({"after0"}));
}

QTEST_MAIN(TestKeptSettings)
#include "tst_keptsettings.moc"
