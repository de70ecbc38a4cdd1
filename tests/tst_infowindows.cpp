// The Help menu's windows driven through the search window: the About
// dialogs, the one Description and To-do window, and the torch picture.

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include "FerritPicture.h"
#include "InfoTexts.h"
#include "TAboutDialog.h"
#include "TDescriptionForm.h"
#include "TSearchForm.h"

namespace {

// Looks among the form's descendants, at any depth, so a dialog counts only while it belongs to
// this form and is on screen. One that is closed drops out of the list, which lets a test compare
// the list before and after closing.
QList<TAboutDialog*> shownAboutDialogs(const TSearchForm& form) {
    QList<TAboutDialog*> shown;
    for (TAboutDialog* about : form.findChildren<TAboutDialog*>())
        if (about->isVisible()) shown << about;
    return shown;
}

// Gives one entry per text block, that is per paragraph, not per displayed row, so word wrap does
// not change the result. An empty memo still has one block and gives one empty string.
QStringList memoLines(const QPlainTextEdit* memo) {
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// The table's length is deduced, so tables of different sizes go through the same code. The result
// has the form memoLines() returns, which lets the two lists be compared directly.
template <std::size_t N>
QStringList tableLines(const std::array<std::string_view, N>& table) {
    QStringList lines;
    for (const std::string_view line : table) lines << infotexts::shown(line);
    return lines;
}

// The window's centre is within a frame's width of the screen's.
bool centredOnScreen(const QWidget* window) {
    // Measured with the window's frame, against the screen area left over by panels. An offset of
    // (12, 36) passes, while (12, 41) fails on height.
    const QPoint offset =
        window->frameGeometry().center() - window->screen()->availableGeometry().center();
    return std::abs(offset.x()) <= 16 && std::abs(offset.y()) <= 40;
}

// Measures the whole text as one row in the label's own font. A text exactly as wide as its label
// still fits.
bool fits(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
}

}  // namespace

// Qt Test runs each private slot as a test of its own. Every test builds its windows afresh on its
// stack, so none relies on what another left behind.
class TestInfoWindows : public QObject {
    Q_OBJECT
private slots:
    void aboutDialogsOnePerChoice();
    void aboutOkByEnterAndItsHint();
    void aboutPictureIsCrisp();
    void descriptionAndToDoShareOneWindow();
    void descriptionWrapsWhenNarrowed();
};

void TestInfoWindows::aboutDialogsOnePerChoice() {
    TSearchForm form({});
    form.show();
    form.form().AboutMI->trigger();
    form.form().AboutMI->trigger();
    const QList<TAboutDialog*> dialogs = shownAboutDialogs(form);
    // A failed QCOMPARE returns from the test, so the indexing below is reached only with two
    // entries in the list.
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(dialogs[0] != dialogs[1]);
    // Neither holds up the search window.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(form.form().SearchButton->isEnabled());

    TAboutDialog* about = dialogs[0];
    QCOMPARE(about->objectName(), QString("AboutDialog"));
    QCOMPARE(about->windowTitle(), QString("About Ferrit/2"));
    // The parts are looked up by object name. findChild() returns null for a name that is not
    // there, so renaming a label in the dialog means changing it here too.
    auto* name = about->findChild<QLabel*>("Label1");
    auto* summary = about->findChild<QLabel*>("Label3");
    auto* copyright = about->findChild<QLabel*>("Label2");
    QCOMPARE(name->text(), QString("Ferrit/2 V1.1"));
    QCOMPARE(summary->text(), QString("Find files and search for text"));
    QVERIFY2(copyright->text().contains("Ferrit developers"), qPrintable(copyright->text()));
    for (const QLabel* label : {name, summary, copyright})
        QVERIFY2(fits(label), qPrintable(label->objectName() + " cut: " + label->text()));
    // Picture to the left of the texts, the button centred below them.
    auto* picture = about->findChild<QLabel*>("Image1");
    auto* ok = about->findChild<QPushButton*>("OkButton");
    QVERIFY(picture->geometry().right() < name->geometry().left());
    QVERIFY(name->y() < summary->y() && summary->y() < copyright->y());
    QVERIFY(copyright->geometry().bottom() < ok->y());
    // The dialog is 350 wide, so the button's centre has to lie between 171 and 179.
    QVERIFY(std::abs(ok->geometry().center().x() - about->width() / 2) <= 4);

    QCOMPARE(ok->text(), QString("&Ok"));
    QVERIFY(!ok->icon().isNull());
    QCOMPARE(about->size(), QSize(350, 180));
    QCOMPARE(about->minimumSize(), about->maximumSize());  // not resizable
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!about->windowIcon().isNull());
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(centredOnScreen(about));

    // Closing one leaves the other.
    QPointer<TAboutDialog> closed = dialogs[1];
    // The QPointer turns null when the dialog is destroyed, not when it is merely hidden. Deletion
    // may wait for the event loop, which QTRY_VERIFY keeps running until then.
    closed->close();
    QTRY_VERIFY(!closed);
    QCOMPARE(shownAboutDialogs(form), QList<TAboutDialog*>{about});
}

void TestInfoWindows::aboutOkByEnterAndItsHint() {
    TSearchForm form({});
    form.show();
    form.form().AboutMI->trigger();
    // value(0) gives null for an empty list, so a dialog that did not appear is reported by the
    // next check.
    QPointer<TAboutDialog> about = shownAboutDialogs(form).value(0);
    QVERIFY(about);
    auto* ok = about->findChild<QPushButton*>("OkButton");
    QVERIFY(ok->isDefault());

    // Resting the pointer on the button shows its hint.
    QHelpEvent rest(QEvent::ToolTip, ok->rect().center(), ok->mapToGlobal(ok->rect().center()));
    // Sending the event directly spares the test the hover delay.
    QApplication::sendEvent(ok, &rest);
    QTRY_COMPARE(QToolTip::text(), QString("Click here to accept"));
    QToolTip::hideText();

    QApplication::setActiveWindow(about);
    // The key goes to the dialog and not to the button, so it takes effect through the button
    // being the default one.
    QTest::keyClick(about, Qt::Key_Return);
    QTRY_VERIFY(!about);
    QVERIFY(form.isVisible());
}

// Run also with QT_SCALE_FACTOR=2 (see CMakeLists.txt).
void TestInfoWindows::aboutPictureIsCrisp() {
    TAboutDialog about;
    const qreal ratio = about.devicePixelRatio();
    const QPixmap shown = about.findChild<QLabel*>("Image1")->pixmap();
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(40, 40));
    QCOMPARE(shown.devicePixelRatio(), ratio);
    // Rounding matters for fractional ratios: 1.25 gives 50 device pixels a side, 2 gives 80.
    QCOMPARE(shown.size(), QSize(qRound(40 * ratio), qRound(40 * ratio)));

    // At twice the density the picture is drawn anew, not blown up: some
    // 2 x 2 blocks of device pixels are not of one colour.
    const QImage dense = aboutPicture(2).toImage();
    QCOMPARE(dense.size(), QSize(80, 80));
    // There are 40 x 40 = 1600 blocks. Plain pixel doubling would leave every block in one colour
    // and the count at 0.
    int mixedBlocks = 0;
    for (int y = 0; y < 80; y += 2)
        for (int x = 0; x < 80; x += 2) {
            const QRgb p = dense.pixel(x, y);
            if (dense.pixel(x + 1, y) != p || dense.pixel(x, y + 1) != p ||
                dense.pixel(x + 1, y + 1) != p)
                ++mixedBlocks;
        }
    QVERIFY2(mixedBlocks > 100, qPrintable(QString::number(mixedBlocks)));

    // A torch: light grey ground, a yellow beam in the lower-left corner,
    // a red head and a white barrel towards the upper right.
    const QImage natural = aboutPicture(1).toImage();
    QCOMPARE(natural.pixelColor(0, 0), QColor(204, 204, 204));
    QCOMPARE(natural.pixelColor(39, 39), QColor(204, 204, 204));
    const QColor beam = natural.pixelColor(2, 37);
    QVERIFY2(beam.red() > 200 && beam.green() > 200 && beam.blue() < 80, qPrintable(beam.name()));
    int red = 0, white = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QColor c = natural.pixelColor(x, y);
            // Ranges instead of exact colours leave room for blended shades at the edges.
            if (c.red() > 180 && c.green() < 60 && c.blue() < 60) ++red;
            // The ground's 204 stays below the limit of 240, so it is not counted as white. Only
            // the upper-right quarter is looked at, x from 21 and y up to 19.
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240 && x > 20 && y < 20) ++white;
        }
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
    QVERIFY2(white > 20, qPrintable(QString::number(white)));

    const QList<QSize> sizes = ferritIcon().availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
}

void TestInfoWindows::descriptionAndToDoShareOneWindow() {
    TSearchForm form({});
    TDescriptionForm description;
    // The form is handed the window before any menu choice, and both menu items below are expected
    // to use this one.
    form.setDescriptionForm(&description);
    form.show();
    QVERIFY(!description.isVisible());  // until chosen
    auto* memo = description.findChild<QPlainTextEdit*>("Memo1");
    QCOMPARE(description.objectName(), QString("DescriptionForm"));

    form.form().DescriptionMI->trigger();
    QVERIFY(description.isVisible());
    QCOMPARE(description.windowTitle(), QString("Ferrit/2 - Description"));
    QCOMPARE(description.size(), QSize(661, 422));
    QCOMPARE(memo->geometry(), description.rect());
    QVERIFY(centredOnScreen(&description));
    QVERIFY(!description.windowIcon().isNull());
    QVERIFY(description.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Limits on both sides of the present width show that the window can be made wider and
    // narrower.
    QVERIFY(description.maximumWidth() > 661 && description.minimumWidth() < 661);

    // Chosen twice: the text once, not twice.
    form.form().DescriptionMI->trigger();
    const QStringList lines = memoLines(memo);
    QCOMPARE(lines, tableLines(infotexts::Description));
    QCOMPARE(lines.size(), 17);
    QCOMPARE(lines[10], QString());
    // Every line but the blank one at index 10 is indented by exactly eight spaces, so index 8
    // holds its first visible character.
    for (int i = 0; i < lines.size(); ++i)
        if (i != 10)
            QVERIFY2(lines[i].startsWith("        ") && lines[i][8] != ' ', qPrintable(lines[i]));
    // The tilde is expected in the displayed text as it stands.
    QVERIFY(lines[13].startsWith("        ->Fold~er actions"));

    // The memo is editable; the next choice throws the typing away.
    QVERIFY(!memo->isReadOnly());
    memo->setFocus();
    QTest::keyClicks(memo, "typed");
    // Makes sure the typing arrived; otherwise the comparison after the next choice would prove
    // nothing about its removal.
    QVERIFY(memo->toPlainText().contains("typed"));
    form.form().ToDoMI->trigger();
    QCOMPARE(description.windowTitle(), QString("Ferrit/2 - To do"));
    QCOMPARE(memoLines(memo), tableLines(infotexts::ToDo));
    QCOMPARE(memoLines(memo).size(), 9);

    // Closed and chosen again: the same window, shown with the whole text.
    description.close();
    QVERIFY(!description.isVisible());
    form.form().DescriptionMI->trigger();
    QVERIFY(description.isVisible());
    QCOMPARE(memoLines(memo).size(), 17);
    // Hidden windows are counted too, so a second one created and left unseen would also show up.
    int descriptionWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "DescriptionForm") ++descriptionWindows;
    QCOMPARE(descriptionWindows, 1);
}

void TestInfoWindows::descriptionWrapsWhenNarrowed() {
    TDescriptionForm description;
    description.ShowDescription();
    auto* memo = description.findChild<QPlainTextEdit*>("Memo1");
    // The block is a handle into the document. Resizing changes its layout but not the text, so
    // the same handle serves before and after.
    const QTextBlock first = memo->document()->firstBlock();
    QCOMPARE(first.layout()->lineCount(), 1);

    description.resize(220, 422);
    // The new layout may follow the resize only once events are handled, hence the wait.
    QTRY_VERIFY(first.layout()->lineCount() > 1);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);  // nothing cut at the right
    // The wrapped text is taller than the window, and the memo has no scroll
    // bars of its own: the wheel and the caret move the view.
    QScrollBar* range = memo->verticalScrollBar();
    QTRY_VERIFY(range->maximum() > 0);
    QVERIFY(!range->isVisible());
    QVERIFY(!memo->horizontalScrollBar()->isVisible());
    // Only the frame may take width from the text. With a frame of 1 pixel, a memo 220 wide leaves
    // 218, and any room kept for a scroll bar would break the equality.
    QCOMPARE(memo->viewport()->width(), memo->width() - 2 * memo->frameWidth());
    const QPointF inside = memo->viewport()->rect().center();
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user. It goes
    // to the viewport, where a scroll area receives its wheel events.
    QWheelEvent wheel(inside, memo->viewport()->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &wheel);
    QVERIFY(range->value() > 0);
    memo->moveCursor(QTextCursor::End);
    // cursorRect() is in viewport coordinates, so it can be tested against the viewport's own
    // rectangle without mapping.
    QVERIFY(memo->viewport()->rect().contains(memo->cursorRect().topLeft()));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestInfoWindows)
#include "tst_infowindows.moc"
