/*
 * Runs one search without a user when the environment asks for it, and reports it on standard
 * output. A zero timer presses the search button once the event loop runs and prints the results
 * after the click returns, while a second, repeating timer answers the message boxes that come up
 * meanwhile.
 */
#include "ScriptedSearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ResultListModel.h"
#include "TSearchForm.h"

namespace {

void say(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so that what was said is kept even if the process ends abruptly later.
    std::fflush(stdout);
}

// Every box, however deep in the run, is answered from a timer: the box's
// own event loop runs it.
void answerBoxes(QObject* owner) {
    auto* answer = new QTimer(owner);
    QObject::connect(answer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->defaultButton() == nullptr) return;
        QStringList buttons;
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        // Written before the click, which may close the box.
        say("box: " + box->windowTitle() + " | " + box->text() + " | " + buttons.join(' '));
        box->defaultButton()->click();
    });
    answer->start(10);
}

}  // namespace

void scriptSearchAtStart(TSearchForm& form) {
    const char* how = std::getenv("FERRIT_SEARCH_AT_START");
    if (how == nullptr) return;
    // Any other value, an empty one too, searches without subdirectories.
    const bool recursive = std::strcmp(how, "recursive") == 0;
    answerBoxes(&form);
    QTimer::singleShot(0, &form, [&form, recursive] {
        Ui::SearchForm& ui = form.form();
        ui.IncludeSubsCheckBox->setChecked(recursive);
        ui.SearchButton->click();  // returns once the run is over
        for (int row = 0; row < form.results().lineCount(); ++row)
            say("result: " + form.results().text(row));
        say("summary: " + ui.ResultLabel->text());
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}
