// Search in archives in the window: the Options item off at start-up; on, a
// member is listed in the archive notation, and what needs a file on disk
// (Open with Default Application, the drag, the external editor, a file on
// the clipboard) is refused for it.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TSearchForm.h"

class TestArchiveWindow : public QObject {
    Q_OBJECT
private slots:
    void archivesAreOffAtStartUp();
    void aMemberIsListedAndNoFileIsHandedOn();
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

QTEST_MAIN(TestArchiveWindow)
#include "tst_archivewindow.moc"
