// Start-up: what the command line puts into the search window.

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "SearchFormProbe.h"
#include "TSearchForm.h"
#include "TestTree.h"

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void optionsAfterStartUp();
};

void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");  // "@" stands for the test tree's root, without '/'
    QTest::addColumn<QString>("cwd");            // where the program starts; "@" the tree
    QTest::addColumn<QString>("fileField");
    QTest::addColumn<QString>("textField");

    QTest::newRow("no argument: the current directory, not upper-cased")
        << QStringList{} << "@/Work/src"
        << "@/Work/src/*"
        << "";
    QTest::newRow("no argument in the root directory") << QStringList{} << "/"
                                                       << "/*"
                                                       << "";
    QTest::newRow("a directory") << QStringList{"@/data"} << "/"
                                 << "@/data/*"
                                 << "";
    QTest::newRow("a directory with its slash") << QStringList{"@/data/"} << "/"
                                                << "@/data/*"
                                                << "";
    QTest::newRow("a path ending in a pattern") << QStringList{"@/data/*.txt"} << "/"
                                                << "@/data/*.txt"
                                                << "";
    QTest::newRow("a pattern whose first match is a directory")
        << QStringList{"@/dirs/*.txt"} << "/"
        << "@/dirs/*.txt/*"
        << "";
    QTest::newRow("a pattern without a directory part") << QStringList{"*.txt"} << "/"
                                                        << "/*.txt"
                                                        << "";
    QTest::newRow("a path naming nothing") << QStringList{"@/missing/x*"} << "/"
                                           << "@/missing/x*"
                                           << "";
    QTest::newRow("two arguments") << QStringList{"@/data", "hello"} << "/"
                                   << "@/data/*"
                                   << "hello";
    QTest::newRow("three arguments: no text") << QStringList{"@/data", "hello", "world"} << "/"
                                              << "@/data/*"
                                              << "";
    QTest::newRow("quotes left on by a launcher")
        << QStringList{"\"@/with blanks\"", "\"two words\""} << "/"
        << "@/with blanks/*"
        << "two words";
    QTest::newRow("dot names the current directory") << QStringList{"."} << "@/data"
                                                     << "./*"
                                                     << "";
    QTest::newRow("link to a directory") << QStringList{"@/link"} << "/"
                                         << "@/link/*"
                                         << "";
}

void TestStartup::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, cwd);
    QFETCH(QString, fileField);
    QFETCH(QString, textField);
    TestTree tree;
    tree.file("Work/src/main.c");
    tree.file("data/a.txt");
    tree.dir("dirs/a.txt");  // the first entry matching *.txt is a directory
    tree.file("dirs/b.txt");
    tree.dir("with blanks");
    tree.symlink("data", "link");
    const QString root = QString::fromStdString(tree.root()).chopped(1);

    char previous[4096];
    QVERIFY(::getcwd(previous, sizeof previous) != nullptr);
    QVERIFY(::chdir(QString(cwd).replace("@", root).toLocal8Bit().constData()) == 0);
    std::vector<std::string> args;
    for (QString a : arguments) args.push_back(a.replace("@", root).toStdString());
    TSearchForm form(args);
    QVERIFY(::chdir(previous) == 0);

    QCOMPARE(form.form().FileComboBox->currentText(), fileField.replace("@", root));
    QCOMPARE(form.form().TextComboBox->currentText(), textField);
    QCOMPARE(form.windowTitle(), QString("Ferrit/2"));
}

void TestStartup::optionsAfterStartUp() {
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    QVERIFY(ui.IgnoreCaseCheckBox->isChecked());
    QVERIFY(ui.IgnoreCaseMI->isChecked());
    QVERIFY(!ui.IncludeSubsCheckBox->isChecked());
    QVERIFY(!ui.IncludeSubsMI->isChecked());
    QVERIFY(!ui.ShowDateMI->isChecked());
    QVERIFY(!ui.ShowSizeMI->isChecked());
    QVERIFY(!ui.ExternalEditorMI->isChecked());
    QVERIFY(ui.ShowHintsMI->isChecked());
    const SearchFormProbe probe(form);
    QVERIFY(probe.useInternalEditor());
    QVERIFY(!probe.afterInForce() && !probe.beforeInForce());
    QCOMPARE(probe.searchMask(), std::string("*"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
