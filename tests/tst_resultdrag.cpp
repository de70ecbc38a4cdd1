// Dragging a found file out of the result list: what the drag carries, and
// when the gesture starts one.

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <optional>

#include "DragGesture.h"
#include "FileDragData.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TSearchForm.h"

namespace {

// What the window's start-drag handler filled in, seen after it ran.
struct DragWatch {
    int asked = 0;  // gestures that asked whether a drag may start
    std::optional<ResultDragData> started;

    // Both handlers keep this object's address, so it must stay where it is for as long as the
    // list is dragged from. It must also be made after the form: Qt calls handlers in the order
    // they were connected, so this one sees the data once the window's own handler has filled it
    // in.
    explicit DragWatch(ResultListBox* list) {
        // Only counts: the bool is left as it is, so watching does not change whether a drag may
        // start.
        QObject::connect(list, &ResultListBox::canDrag, list, [this](int, int, bool&) { ++asked; });
        QObject::connect(list, &ResultListBox::startDrag, list,
                         [this](ResultDragData& data) { started = data; });
    }
};

// A point on the text of a row: near the edge its line begins at.
QPoint rowCentre(const ResultListBox* list, int row) {
    // In a right-to-left layout the text begins at the right edge: in a viewport 300 pixels wide,
    // x is 270. A row past the last one gives a point below the lines.
    const int x = list->layoutDirection() == Qt::RightToLeft ? list->viewport()->width() - 30 : 30;
    return QPoint(x, row * list->rowHeight() + list->rowHeight() / 2);
}

}  // namespace

class TestResultDrag : public QObject {
    Q_OBJECT
private slots:
    // The layout direction belongs to the whole application, so a right-to-left row, passed or
    // failed, must not leave it to the next test.
    void cleanup() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    void mimeData_data();
    void mimeData();
    void dragCarriesTheSelectedEntry_data();
    void dragCarriesTheSelectedEntry();
    void noDragWithoutASelection();
};

void TestResultDrag::mimeData_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("cwd");
    QTest::addColumn<QByteArray>("uriList");  // empty: no drag
    QTest::addColumn<QByteArray>("plain");

    QTest::newRow("absolute path")
        << QByteArray("/home/me/notes.txt") << QByteArray("/tmp")
        << QByteArray("file:///home/me/notes.txt\r\n") << QByteArray("/home/me/notes.txt");
    QTest::newRow("blanks and reserved characters")
        << QByteArray("/data/my file #2 100%.txt") << QByteArray("/")
        << QByteArray("file:///data/my%20file%20%232%20100%25.txt\r\n")
        << QByteArray("/data/my file #2 100%.txt");
    // The entry is joined to `cwd`, and both the URL and the text carry the absolute path.
    QTest::newRow("relative entry")
        << QByteArray("src/a.c") << QByteArray("/home/me")
        << QByteArray("file:///home/me/src/a.c\r\n") << QByteArray("/home/me/src/a.c");
    // The root already ends in a slash, so none may be added: "/a.c", not "//a.c".
    QTest::newRow("relative entry in the root")
        << QByteArray("a.c") << QByteArray("/") << QByteArray("file:///a.c\r\n")
        << QByteArray("/a.c");
    // The two bytes E9 and FF stay apart in the URL as %E9%FF, and in the text each becomes its
    // own U+FFFD.
    QTest::newRow("name not UTF-8 keeps its bytes")
        << QByteArray("/tmp/caf\xe9\xff.txt") << QByteArray("/")
        << QByteArray("file:///tmp/caf%E9%FF.txt\r\n")
        << QByteArray("/tmp/caf\xef\xbf\xbd\xef\xbf\xbd.txt");  // as text, U+FFFD
    QTest::newRow("UTF-8 name") << QByteArray("/tmp/\xc3\xa9t\xc3\xa9") << QByteArray("/")
                                << QByteArray("file:///tmp/%C3%A9t%C3%A9\r\n")
                                << QByteArray("/tmp/\xc3\xa9t\xc3\xa9");
    QTest::newRow("a line that is no result")
        << QByteArray("Using internal editor") << QByteArray("/home/me")
        << QByteArray("file:///home/me/Using%20internal%20editor\r\n")
        << QByteArray("/home/me/Using internal editor");
    // Without a directory a relative entry names no particular file, so there is no data at all
    // rather than a wrong path.
    QTest::newRow("relative entry, current directory unknown")
        << QByteArray("a.c") << QByteArray() << QByteArray() << QByteArray();
}

void TestResultDrag::mimeData() {
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, cwd);
    QFETCH(QByteArray, uriList);
    QFETCH(QByteArray, plain);
    const std::unique_ptr<QMimeData> data = fileDragData(entry.toStdString(), cwd.toStdString());
    if (uriList.isEmpty()) {
        QVERIFY(!data);
        return;
    }
    QVERIFY(data);
    QCOMPARE(data->formats(),
             QStringList({"text/uri-list", "text/plain", "text/plain;charset=utf-8"}));
    QCOMPARE(data->data("text/uri-list"), uriList);
    QCOMPARE(data->data("text/plain"), plain);
    // For targets that take no text of another name (weston-terminal).
    QCOMPARE(data->data("text/plain;charset=utf-8"), plain);
    // One item, read back as a local file by a receiver.
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 1);
    QVERIFY(urls[0].isLocalFile());
    QCOMPARE(urls[0].toEncoded(), uriList.chopped(2));
}

void TestResultDrag::dragCarriesTheSelectedEntry_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestResultDrag::dragCarriesTheSelectedEntry() {
    QFETCH(Qt::LayoutDirection, direction);
    // Set before the form is made, so that its widgets are laid out in this direction from the
    // start.
    QApplication::setLayoutDirection(direction);
    TSearchForm form({});
    form.show();
    ResultListBox* list = form.form().ListBox;
    const std::string odd = "/data/caf\xe9 1.txt";
    form.results().append("/data/first.txt");
    form.results().append(odd);
    form.results().append("Using internal editor");
    form.results().flush();
    DragWatch watch(list);

    // Pressed on a row and dragged: that row, copy only.
    pressMoveRelease(list->viewport(), rowCentre(list, 1), QPoint(0, 30));
    // The press alone has selected the row; the list started with no selection made by the test.
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(watch.started);
    QCOMPARE(watch.started->SourceFileName, odd);
    QCOMPARE(watch.started->SupportedOps, Qt::DropActions(Qt::CopyAction));
    QCOMPARE(watch.started->DragOperation, Qt::CopyAction);

    // A line that is no result is offered as a file of its name.
    watch.started.reset();
    pressMoveRelease(list->viewport(), rowCentre(list, 2), QPoint(40, 0));
    QVERIFY(watch.started);
    QCOMPARE(watch.started->SourceFileName, std::string("Using internal editor"));

    // Begun below the last row, the drag carries the selected entry.
    watch.started.reset();
    // Row 8 lies below the three lines, so the press hits none and row 2 stays selected from the
    // step before. This step relies on that order.
    pressMoveRelease(list->viewport(), rowCentre(list, 8), QPoint(0, -30));
    QVERIFY(watch.started);
    QCOMPARE(watch.started->SourceFileName, std::string("Using internal editor"));

    // A twitch of the pointer is no drag.
    watch.started.reset();
    // The count so far, from the three drags above. It must not grow: a move of one pixel each way
    // stays below the distance that begins a drag, so the list does not even ask. The press still
    // selects row 0.
    const int asked = watch.asked;
    pressMoveRelease(list->viewport(), rowCentre(list, 0), QPoint(1, 1));
    QCOMPARE(watch.asked, asked);
    QVERIFY(!watch.started);
    QCOMPARE(list->currentRow(), 0);
}

void TestResultDrag::noDragWithoutASelection() {
    TSearchForm form({});
    form.show();
    ResultListBox* list = form.form().ListBox;
    form.results().append("/data/a");
    form.results().flush();
    DragWatch watch(list);
    QCOMPARE(list->selectedCount(), 0);
    // Row 5 is below the only line, so the press selects nothing. The pointer moves far enough for
    // the list to ask once, but with no entry to carry, startDrag must not follow.
    pressMoveRelease(list->viewport(), rowCentre(list, 5), QPoint(0, 30));
    QCOMPARE(watch.asked, 1);
    QVERIFY(!watch.started);
    QCOMPARE(list->currentRow(), -1);
}

QTEST_MAIN(TestResultDrag)
#include "tst_resultdrag.moc"
