// The texts of a run that the window shows and takes: the File field's split
// into directory and pattern, the a-z folding of the text, the summary line.

#include <QTest>

#include "FileField.h"
#include "SummaryLine.h"

class TestRunTexts : public QObject {
    Q_OBJECT
private slots:
    void summaryWording_data();
    void summaryWording();
    void fileFieldSplitAndFolding();
};

void TestRunTexts::summaryWording_data() {
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("dirs");
    QTest::addColumn<int>("secs");
    QTest::addColumn<QString>("line");
    QTest::newRow("plural") << 3 << 120 << 15 << 2
                            << "3 matches found. 120 files in 15 directories searched in 2 secs";
    QTest::newRow("singular") << 1 << 1 << 1 << 1
                              << "1 match found. 1 file in 1 directory searched in 1 sec";
    QTest::newRow("zero is plural")
        << 0 << 0 << 0 << 0 << "0 matches found. 0 files in 0 directories searched in 0 secs";
    QTest::newRow("more than a day")
        << 2 << 5 << 1 << 90061 << "2 matches found. 5 files in 1 directory searched in 90061 secs";
}

void TestRunTexts::summaryWording() {
    QFETCH(int, matches);
    QFETCH(int, files);
    QFETCH(int, dirs);
    QFETCH(int, secs);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(summaryLine({dirs, files, matches}, secs)), line);
}

void TestRunTexts::fileFieldSplitAndFolding() {
    QCOMPARE(splitFileField("/data/*.txt").root, std::string("/data/"));
    QCOMPARE(splitFileField("/data/*.txt").mask, std::string("*.txt"));
    QCOMPARE(splitFileField("/data/").mask, std::string());
    QCOMPARE(splitFileField("*.c").root, std::string());
    QCOMPARE(splitFileField("/data").mask, std::string("data"));
    // Only a-z fold; national letters stay as they are.
    QCOMPARE(foldAsciiUpper("m\xc3\xbc"
                            "de Hello {z}"),
             std::string("M\xc3\xbc"
                         "DE HELLO {Z}"));
}

QTEST_GUILESS_MAIN(TestRunTexts)
#include "tst_runtexts.moc"
