// Times Show Matching Lines in the real search window, on whatever platform
// Qt is given (offscreen in run.sh): a content search of FILE for TEXT, the
// result selected, then from the choice of the menu item to the first lines
// painted in the new window, and to the end of the reading.
//
//   lines_bench FILE TEXT
//
// Prints "<ms to the first lines painted> <ms to the end of the reading> <lines>".

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "MatchingLinesModel.h"
#include "ResultListBox.h"
#include "ResultListModel.h"
#include "TMatchingLinesForm.h"
#include "TSearchForm.h"

namespace {

// Notes when the list it watches paints with rows in it.
class FirstPaint : public QObject {
public:
    bool painted = false;
    QListView* list = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (list && watched == list->viewport() && event->type() == QEvent::Paint &&
            list->model()->rowCount() > 0)
            painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: lines_bench FILE TEXT\n");
        return 2;
    }
    TSearchForm form({});
    Ui::SearchForm& ui = form.form();
    ui.FileComboBox->setEditText(QFile::decodeName(argv[1]));
    ui.TextComboBox->setEditText(QString::fromLocal8Bit(argv[2]));
    ui.IgnoreCaseCheckBox->setChecked(false);
    form.show();
    QApplication::processEvents();
    QTest::mouseClick(ui.SearchButton, Qt::LeftButton);
    if (form.results().lineCount() != 1) {
        std::fprintf(stderr, "lines_bench: the search found %d files\n",
                     form.results().lineCount());
        return 1;
    }
    ui.ListBox->setCurrentRow(0);
    QAction* item = form.findChild<QMenu*>("ResultPopupMenu")->findChild<QAction*>("ResultLinesMI");

    FirstPaint first;
    application.installEventFilter(&first);
    QElapsedTimer timer;
    timer.start();
    item->trigger();
    auto* window = form.findChild<TMatchingLinesForm*>();
    if (!window) return 1;
    first.list = window->findChild<QListView*>("MatchingLinesList");
    while (!first.painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 firstMs = timer.elapsed();
    while (window->reading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 allMs = timer.elapsed();
    std::printf("%lld %lld %d\n", static_cast<long long>(firstMs), static_cast<long long>(allMs),
                window->lines().rowCount());
    return 0;
}
