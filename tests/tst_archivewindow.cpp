// Search in archives in the window: the Options item off at start-up; on, a
// member is listed in the archive notation, and what needs a file on disk
// (Open with Default Application, the drag, the external editor, a file on
// the clipboard) is refused for it. A member is read from its archive for
// the built-in editor, the tooltip's line and Show Matching Lines, nested
// and compressed members too, as its extracted file would be read.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <vector>

#include "ArchiveMemberReader.h"
#include "MatchLineFinder.h"
#include "MatchingLines.h"
#include "MatchingLinesModel.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "ShownTip.h"
#include "TEditorForm.h"
#include "TMatchingLinesForm.h"
#include "TSearchForm.h"

namespace {

// outer.zip, and big.txt beside it: its large member as a file on disk.
// The member's lines hold the text every so often, one of them a line far
// longer than a block, the text in its middle and at its end.
const char* const Fixture = R"(
import zipfile, tarfile, gzip, io
lines = []
for i in range(200000):
    lines.append(b'line %d NEEDLE here\n' % i if i % 4999 == 7 else b'line %d\n' % i)
lines[100000] = b'x' * 70000 + b' NEEDLE ' + b'y' * 70000 + b'NEEDLE\n'
big = b''.join(lines)
open('big.txt', 'wb').write(big)
tar = io.BytesIO()
with tarfile.open(fileobj=tar, mode='w:gz') as t:
    data = b'in the tar NEEDLE\n'
    info = tarfile.TarInfo('x/b.txt'); info.size = len(data)
    t.addfile(info, io.BytesIO(data))
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w') as z:
    z.writestr('deep.txt', 'two levels down NEEDLE\n')
with zipfile.ZipFile('outer.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('docs/a.txt', 'first\nsecond NEEDLE\n')
    z.writestr('in.tar.gz', tar.getvalue())
    z.writestr('in.zip', inner.getvalue())
    z.writestr('c.txt.gz', gzip.compress(b'gzipped NEEDLE\n'))
    z.writestr('fake.gz', b'no gzip NEEDLE\n')
    z.writestr('a//b.txt', 'two slashes NEEDLE\n')
    z.writestr('big.txt', big)
)";

bool makeFixture(const QTemporaryDir& dir) {
    QProcess python;
    python.setWorkingDirectory(dir.path());
    python.start("python3", {"-c", Fixture});
    return python.waitForFinished(60000) && python.exitCode() == 0;
}

// What a reading of matching lines gave, to be compared as a whole.
class Collected : public MatchingLinesReceiver {
public:
    void receive(MatchingLine&& line) override {
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(line.number)
                     .arg(line.textStart)
                     .arg(line.textLength)
                     .arg(line.elidedBefore)
                     .arg(line.elidedAfter)
                     .arg(QString::fromStdString(line.text));
    }
    bool blockRead() override { return false; }
    QStringList lines;
};

}  // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT
private slots:
    void archivesAreOffAtStartUp();
    void aMemberIsListedAndNoFileIsHandedOn();
    void theEditorShowsAMember_data();
    void theEditorShowsAMember();
    void aMemberThatIsNotThereIsSaid();
    void linesOfAMemberAsOfItsFile();
    void viewTipAndMatchingLinesOfAListedMember();
    void aCompressedFileIsShownDecompressed();
    void stopAndCloseDuringALargeMember_data();
    void stopAndCloseDuringALargeMember();

private:
    QTemporaryDir m_dir;
    bool m_made = false;
    std::string zip() const { return m_dir.path().toStdString() + "/outer.zip"; }
    void fixture() {
        if (!m_made) m_made = makeFixture(m_dir);
        QVERIFY(m_made);
    }
};

void TestArchiveWindow::archivesAreOffAtStartUp() {
    TSearchForm form({});
    QAction* archives = form.findChild<QAction*>("ArchivesMI");
    QVERIFY(archives);
    QCOMPARE(archives->text(), QStringLiteral("Search in archives"));
    QVERIFY(archives->isCheckable());
    QVERIFY(!archives->isChecked());
}

void TestArchiveWindow::aMemberIsListedAndNoFileIsHandedOn() {
    QTemporaryDir dir;
    QProcess python;
    python.setWorkingDirectory(dir.path());
    python.start("python3", {"-c",
                             "import zipfile\nwith zipfile.ZipFile('x.zip','w') as z:\n"
                             " z.writestr('docs/a.txt','NEEDLE')\n z.writestr('b.txt','NEEDLE')"});
    QVERIFY(python.waitForFinished() && python.exitCode() == 0);
    TSearchForm form({(dir.path() + "/*.txt").toStdString(), "needle"});
    form.show();
    QPushButton* search = form.findChild<QPushButton*>("SearchButton");
    search->click();
    QCOMPARE(form.results().lineCount(), 0);  // off: the zip is a file like any other
    form.findChild<QAction*>("ArchivesMI")->trigger();
    form.findChild<QCheckBox*>("IncludeSubsCheckBox")->setChecked(true);
    search->click();
    const std::string zip = dir.path().toStdString() + "/x.zip";
    QCOMPARE(form.results().lineCount(), 2);
    QCOMPARE(form.results().line(0), zip + "//docs/a.txt");
    QCOMPARE(form.results().line(1), zip + "//b.txt");
    QVERIFY(form.results().isMember(1));

    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(1);
    QMenu* menu = form.findChild<QMenu*>("ResultPopupMenu");
    QAction* open = menu->findChild<QAction*>("ResultOpenMI");
    QVERIFY(!open->isEnabled());
    QVERIFY(!open->statusTip().isEmpty());
    QVERIFY(menu->findChild<QAction*>("ResultFolderMI")->isEnabled());
    bool accept = true;
    form.ListBox1OnCanDrag(0, 0, accept);
    QVERIFY(!accept);
    list->setCurrentRow(0);
    form.ListBox1OnCanDrag(0, 0, accept);
    QVERIFY(!accept);
    list->setCurrentRow(1);
    // Copy gives the entry's text, no file.
    menu->findChild<QAction*>("ResultCopyMI")->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(copied->text(), QString::fromStdString(zip + "//b.txt"));
    QVERIFY(!copied->hasFormat("text/uri-list"));
}

void TestArchiveWindow::theEditorShowsAMember_data() {
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("in a folder") << "docs/a.txt" << QByteArray("first\nsecond NEEDLE\n");
    QTest::newRow("in a tar.gz member")
        << "in.tar.gz//x/b.txt" << QByteArray("in the tar NEEDLE\n");
    QTest::newRow("in a zip member")
        << "in.zip//deep.txt" << QByteArray("two levels down NEEDLE\n");
    QTest::newRow("compressed whole: decompressed") << "c.txt.gz" << QByteArray("gzipped NEEDLE\n");
    QTest::newRow("no compressed file: as it is") << "fake.gz" << QByteArray("no gzip NEEDLE\n");
    QTest::newRow("a name holding the separator")
        << "a//b.txt" << QByteArray("two slashes NEEDLE\n");
    // Compared with the same file from disk: its long line is broken.
    QTest::newRow("large, many parts") << "big.txt" << QByteArray();
}

void TestArchiveWindow::theEditorShowsAMember() {
    QFETCH(QString, inside);
    QFETCH(QByteArray, text);
    fixture();
    const std::string entry = zip() + "//" + inside.toStdString();
    TEditorForm editor(entry, nullptr, {}, zip().size());
    QTRY_VERIFY_WITH_TIMEOUT(!editor.loading(), 20000);
    QCOMPARE(editor.loadFailure(), QString());
    if (text.isEmpty()) {
        TEditorForm onDisk(m_dir.filePath("big.txt").toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!onDisk.loading(), 20000);
        QVERIFY(onDisk.lineCount() > 200000);
        QCOMPARE(editor.lineCount(), onDisk.lineCount());
        QCOMPARE(editor.form().Editor->toPlainText(), onDisk.form().Editor->toPlainText());
    } else {
        QCOMPARE(editor.form().Editor->toPlainText(), QString::fromUtf8(text));
    }
    QCOMPARE(editor.windowTitle(), "Ferrit - " + QString::fromStdString(entry));
}

void TestArchiveWindow::aMemberThatIsNotThereIsSaid() {
    fixture();
    for (const char* inside : {"nothing.txt", "docs", "in.zip//nothing.txt", "docs/a.txt//x"}) {
        TEditorForm editor(zip() + "//" + inside, nullptr, {}, zip().size());
        QTRY_VERIFY(!editor.loading());
        QCOMPARE(editor.loadFailure(), QStringLiteral("No such member"));
    }
    // An archive's length past the entry: no member, and nothing read.
    TEditorForm editor(zip(), nullptr, {}, zip().size() + 5);
    QTRY_VERIFY(!editor.loading());
    QCOMPARE(editor.loadFailure(), QStringLiteral("No such member"));
}

// The tooltip's line and every matching line of the large member, as read
// from the file it would be extracted to, on blocks small and large.
void TestArchiveWindow::linesOfAMemberAsOfItsFile() {
    fixture();
    const std::string entry = zip() + "//big.txt";
    const std::string file = m_dir.filePath("big.txt").toStdString();
    for (const std::size_t block : {std::size_t(4096), SearchEngine::DefaultBlockSize}) {
        Collected fromMember, fromFile;
        const MatchingLinesReader reader("NEEDLE", false, {}, block);
        QCOMPARE(reader.read(entry, fromMember, zip().size()).end, MatchingLinesOutcome::End::Done);
        reader.read(file, fromFile);
        QCOMPARE(fromFile.lines.size(), 42);
        QCOMPARE(fromMember.lines, fromFile.lines);

        const std::optional<MatchLine> tip =
            MatchLineFinder("NEEDLE", false, block).find(entry, {}, zip().size());
        QVERIFY(tip);
        QCOMPARE(tip->number, 7);
        QCOMPARE(tip->text, MatchLineFinder("NEEDLE", false, block).find(file)->text);
    }
    // Read at offsets out of order: ahead, just behind, far behind, past the end.
    QFile onDisk(QString::fromStdString(file));
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    const QByteArray bytes = onDisk.readAll();
    ArchiveMemberReader member;
    QVERIFY(member.open(entry, zip().size()));
    for (const qint64 at : {qint64(1000000), qint64(1000000 - 20000), qint64(5), bytes.size() - 10,
                            bytes.size() + 1}) {
        char got[100] = {};
        const std::int64_t n = member.readAt(got, sizeof got, at);
        const QByteArray want = bytes.mid(at, sizeof got);
        QCOMPARE(QByteArray(got, static_cast<qsizetype>(n)), want);
    }
    QCOMPARE(member.size(), bytes.size());
}

void TestArchiveWindow::viewTipAndMatchingLinesOfAListedMember() {
    fixture();
    TSearchForm form({(m_dir.path() + "/*.txt").toStdString(), "NEEDLE"});
    form.findChild<QAction*>("ArchivesMI")->trigger();
    form.findChild<QCheckBox*>("IncludeSubsCheckBox")->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QPushButton*>("SearchButton")->click();
    int row = -1;
    for (int i = 0; i < form.results().lineCount(); ++i)
        if (form.results().line(i) == zip() + "//docs/a.txt") row = i;
    QVERIFY(row >= 0);
    ResultListBox* list = form.form().ListBox;
    list->setCurrentRow(row);

    const QPoint at(20, row * list->rowHeight() + list->rowHeight() / 2);
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(shownTip(),
                 QString::fromStdString(zip() + "//docs/a.txt") + "\nline 1: second NEEDLE");
    QToolTip::hideText();

    form.ResultLinesMIOnClick();
    const QList<TMatchingLinesForm*> windows = form.findChildren<TMatchingLinesForm*>();
    QCOMPARE(windows.size(), 1);
    QTRY_VERIFY(!windows[0]->reading());
    QCOMPARE(windows[0]->lines().rowCount(), 1);
    QCOMPARE(windows[0]->lines().text(0), QStringLiteral("1: second NEEDLE"));
    windows[0]->close();

    QTest::keyClick(list, Qt::Key_Return);
    QList<TEditorForm*> editors = form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(editors.size(), 1);
    QTRY_VERIFY(!editors[0]->loading());
    QCOMPARE(editors[0]->form().Editor->toPlainText(), QStringLiteral("first\nsecond NEEDLE\n"));
    editors[0]->close();
}

// A file compressed whole is listed as itself and was searched decompressed:
// View and Show Matching Lines read it so; one that proves no gzip as it is.
void TestArchiveWindow::aCompressedFileIsShownDecompressed() {
    QTemporaryDir dir;
    QProcess python;
    python.setWorkingDirectory(dir.path());
    python.start("python3", {"-c",
                             "import gzip\n"
                             "open('x.txt.gz', 'wb').write(gzip.compress(b'one\\ntwo NEEDLE\\n'))\n"
                             "open('y.txt.gz', 'wb').write(b'NEEDLE as it is\\n')\n"});
    QVERIFY(python.waitForFinished() && python.exitCode() == 0);
    TSearchForm form({(dir.path() + "/*.gz").toStdString(), "NEEDLE"});
    form.findChild<QAction*>("ArchivesMI")->trigger();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QPushButton*>("SearchButton")->click();
    QCOMPARE(form.results().lineCount(), 2);
    const QStringList texts{"one\ntwo NEEDLE\n", "NEEDLE as it is\n"};
    const QStringList lines{"1: two NEEDLE", "0: NEEDLE as it is"};
    for (int row = 0; row < 2; ++row) {
        form.form().ListBox->setCurrentRow(row);
        form.EditButtonOnClick();
        const QList<TEditorForm*> editors =
            form.findChildren<TEditorForm*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(editors.size(), 1);
        QTRY_VERIFY(!editors[0]->loading());
        QCOMPARE(editors[0]->form().Editor->toPlainText(), texts[row]);
        delete editors[0];
        form.ResultLinesMIOnClick();
        const QList<TMatchingLinesForm*> windows = form.findChildren<TMatchingLinesForm*>();
        QCOMPARE(windows.size(), 1);
        QTRY_VERIFY(!windows[0]->reading());
        QCOMPARE(windows[0]->lines().rowCount(), 1);
        QCOMPARE(windows[0]->lines().text(0), lines[row]);
        delete windows[0];
    }
}

void TestArchiveWindow::stopAndCloseDuringALargeMember_data() {
    QTest::addColumn<bool>("close");
    QTest::addColumn<QStringList>("listed");
    // Stop: the member being read is read to its end, where the text is,
    // and nothing after it is listed, neither the next member nor sub/.
    QTest::newRow("Stop") << false << QStringList{"big.tar.gz//a.txt"};
    // Close: the member is left between two blocks, and nothing is listed.
    QTest::newRow("Close") << true << QStringList{};
}

void TestArchiveWindow::stopAndCloseDuringALargeMember() {
    QFETCH(bool, close);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    QProcess python;
    python.setWorkingDirectory(dir.path());
    // a.txt: 1 GiB of zeros, then the text; then b.txt with the text. Made
    // of concatenated gzip members, so that making it takes a moment.
    python.start("python3", {"-c", R"(
import gzip, os, tarfile
chunk = gzip.compress(bytes(64 << 20), 1)
a = tarfile.TarInfo('a.txt'); a.size = (16 << 26) + 6
b = tarfile.TarInfo('b.txt'); b.size = 6
with open('big.tar.gz', 'wb') as f:
    f.write(gzip.compress(a.tobuf(tarfile.GNU_FORMAT)))
    for _ in range(16): f.write(chunk)
    f.write(gzip.compress(b'NEEDLE' + bytes(506) + b.tobuf(tarfile.GNU_FORMAT) + b'NEEDLE' +
                          bytes(506) + bytes(10240)))
os.mkdir('sub'); open('sub/z.txt', 'w').write('NEEDLE')
)"});
    QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
    TSearchForm form({(dir.path() + "/*.txt").toStdString(), "NEEDLE"});
    form.findChild<QAction*>("ArchivesMI")->trigger();
    form.findChild<QCheckBox*>("IncludeSubsCheckBox")->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (close)
        QTimer::singleShot(300, &form, &QWidget::close);
    else
        QTimer::singleShot(300, form.findChild<QPushButton*>("StopButton"), &QPushButton::click);
    form.findChild<QPushButton*>("SearchButton")->click();
    QStringList results;
    for (int row = 0; row < form.results().lineCount(); ++row)
        if (form.results().isResult(row))
            results << QString::fromStdString(std::string(form.results().line(row)))
                           .mid(dir.path().size() + 1);
    QCOMPARE(results, listed);
}

QTEST_MAIN(TestArchiveWindow)
#include "tst_archivewindow.moc"
