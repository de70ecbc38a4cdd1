/*
 * Builds the search window, puts it in its start-up state and handles its ticks, hints and
 * closing. The constructor creates the widgets, gives the list its model, connects the handlers
 * and only then runs Form1OnCreate(), which fills the fields and sets the flags. Later the
 * handlers keep each check box and its menu item equal, and keep the column flags in step with the
 * result list. Closing depends on m_running: during a search it is put off until the walk has
 * ended.
 */
#include "TSearchForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>

#include "CurrentDirectory.h"
#include "FerritPicture.h"
#include "FieldAccessibility.h"
#include "ResultListModel.h"
#include "StartupArguments.h"

TSearchForm::TSearchForm(const std::vector<std::string>& arguments, QWidget* parent)
    : TSearchForm(arguments, DateTimeSources::system(), parent) {}

TSearchForm::TSearchForm(const std::vector<std::string>& arguments, DateTimeSources dateTime,
                         QWidget* parent)
    : QMainWindow(parent), m_arguments(arguments), m_dateTime(std::move(dateTime)) {
    installFieldAccessibility();
    // Creates the widgets m_ui points to, so it has to come before the steps below that reach
    // them.
    m_ui.setupUi(this);
    setWindowIcon(ferritIcon());
    finishForm();
    // The window is the model's parent and deletes it; setModel() does not take ownership.
    m_results = new ResultListModel(this);
    m_ui.ListBox->setModel(m_results);
    connectHandlers();
    Form1OnCreate();
}

TSearchForm::~TSearchForm() = default;

// The tick pairs are linked through clicked and triggered, which setChecked() does not emit. A
// handler can therefore set the other side without setting off that side's handler in return.
void TSearchForm::connectHandlers() {
    connect(m_ui.SearchButton, &QPushButton::clicked, this, &TSearchForm::SearchButtonOnClick);
    connect(m_ui.StopButton, &QPushButton::clicked, this, &TSearchForm::StopButtonOnClick);
    connect(m_ui.QuitButton, &QPushButton::clicked, this, &TSearchForm::QuitButtonOnClick);
    connect(m_ui.QuitMI, &QAction::triggered, this, &TSearchForm::QuitButtonOnClick);
    connect(m_ui.IgnoreCaseCheckBox, &QCheckBox::clicked, this,
            &TSearchForm::IgnoreCaseCheckBoxOnClick);
    connect(m_ui.IncludeSubsCheckBox, &QCheckBox::clicked, this,
            &TSearchForm::IncludeSubsCheckBoxOnClick);
    connect(m_ui.IgnoreCaseMI, &QAction::triggered, this, &TSearchForm::IgnoreCaseMIOnClick);
    connect(m_ui.IncludeSubsMI, &QAction::triggered, this, &TSearchForm::IncludeSubsMIOnClick);
    connect(m_ui.ShowHintsMI, &QAction::triggered, this, &TSearchForm::ShowHintsMIOnClick);
    connect(m_ui.ShowSizeMI, &QAction::triggered, this, &TSearchForm::ShowSizeMIOnClick);
    connect(m_ui.ShowDateMI, &QAction::triggered, this, &TSearchForm::ShowDateMIOnClick);
    connect(m_ui.EditButton, &QPushButton::clicked, this, &TSearchForm::EditButtonOnClick);
    connect(m_ui.ListBox, &ResultListBox::rowActivated, this, &TSearchForm::EditButtonOnClick);
    connect(m_ui.ExternalEditorMI, &QAction::triggered, this,
            &TSearchForm::ExternalEditorMIOnClick);
    connect(m_ui.ClearHistoryMI, &QAction::triggered, this, &TSearchForm::ClearHistoryMIOnClick);
    connect(m_ui.AboutMI, &QAction::triggered, this, &TSearchForm::AboutMIOnClick);
    connect(m_ui.DescriptionMI, &QAction::triggered, this, &TSearchForm::DescriptionMIOnClick);
    connect(m_ui.ToDoMI, &QAction::triggered, this, &TSearchForm::ToDoMIOnClick);
    connect(m_ui.ListBox, &ResultListBox::canDrag, this, &TSearchForm::ListBox1OnCanDrag);
    connect(m_ui.ListBox, &ResultListBox::startDrag, this, &TSearchForm::ListBox1OnStartDrag);
    connectDateFields();
    connectResultMenu();
    connectLimits();
}

void TSearchForm::Form1OnCreate() {
    setWindowTitle(QStringLiteral("Ferrit/2"));
    // The current directory is asked for only when there are no arguments; otherwise an empty
    // string is passed in its place.
    const StartupArguments start =
        readStartupArguments(m_arguments, m_arguments.empty() ? currentDirectory() : std::string());
    cwd = start.cwd;
    m_criteria.SearchRoot = start.SearchRoot;
    m_criteria.SearchMask = start.SearchMask;
    CheckString = start.CheckString;
    setFileField(start.fileField());
    m_ui.TextComboBox->setEditText(QString::fromStdString(CheckString));

    // No handler runs for these setChecked() calls, so both sides of each pair are set here.
    m_ui.IncludeSubsCheckBox->setChecked(false);
    m_ui.IncludeSubsMI->setChecked(false);
    m_ui.IgnoreCaseCheckBox->setChecked(true);
    m_ui.IgnoreCaseMI->setChecked(true);
    ShowFileSize = false;
    m_ui.ShowSizeMI->setChecked(false);
    ShowFileDT = false;
    m_ui.ShowDateMI->setChecked(false);
    m_ui.ListBox->setColumns({ShowFileDT, ShowFileSize});

    InitializeDTStructures();

    // The tick is the opposite of the flag: unticked stands for the built-in editor.
    UseInternalEditor = true;
    m_ui.ExternalEditorMI->setChecked(false);

    m_ui.ArchivesMI->setChecked(false);
    resetLimits();
}

// Compares the text itself rather than noting edits, so a path that is changed and then typed back
// gives the start-up bytes again. Any other text is encoded the way Qt encodes file names.
std::string TSearchForm::fileFieldBytes() const {
    const QString text = m_ui.FileComboBox->currentText();
    if (text == m_fileFieldShown) return m_fileFieldBytes;
    return QFile::encodeName(text).toStdString();
}

// A checkable action has toggled itself by the time `triggered` arrives, so
// the menu handlers only copy the new tick to the other side.
void TSearchForm::IgnoreCaseCheckBoxOnClick() {
    m_ui.IgnoreCaseMI->setChecked(m_ui.IgnoreCaseCheckBox->isChecked());
}

void TSearchForm::IgnoreCaseMIOnClick() {
    m_ui.IgnoreCaseCheckBox->setChecked(m_ui.IgnoreCaseMI->isChecked());
}

void TSearchForm::IncludeSubsCheckBoxOnClick() {
    m_ui.IncludeSubsMI->setChecked(m_ui.IncludeSubsCheckBox->isChecked());
}

void TSearchForm::IncludeSubsMIOnClick() {
    m_ui.IncludeSubsCheckBox->setChecked(m_ui.IncludeSubsMI->isChecked());
}

// The state is read from the fields, not from the action: each field flips its own hint, and the
// tick is then set from AfterEdit, overriding the toggle the action has already made.
void TSearchForm::ShowHintsMIOnClick() {
    setHintShown(m_ui.AfterEdit, !hintShown(m_ui.AfterEdit), DTHint);
    setHintShown(m_ui.BeforeEdit, !hintShown(m_ui.BeforeEdit), DTHint);
    m_ui.ShowHintsMI->setChecked(hintShown(m_ui.AfterEdit));
}

// The two ticks show or hide the result list's columns at once, also while
// a search runs.
void TSearchForm::ShowSizeMIOnClick() {
    // The flag decides, and the tick is set from it afterwards. setColumns() takes both flags,
    // date before size, so the column that did not change has to be passed again.
    ShowFileSize = !ShowFileSize;
    m_ui.ShowSizeMI->setChecked(ShowFileSize);
    m_ui.ListBox->setColumns({ShowFileDT, ShowFileSize});
}

void TSearchForm::ShowDateMIOnClick() {
    ShowFileDT = !ShowFileDT;
    m_ui.ShowDateMI->setChecked(ShowFileDT);
    m_ui.ListBox->setColumns({ShowFileDT, ShowFileSize});
}

// The showHint property holds the state and the tooltip only displays it; an empty tooltip shows
// nothing.
void TSearchForm::setHintShown(QLineEdit* field, bool shown, const std::string& hint) {
    field->setProperty("showHint", shown);
    field->setToolTip(shown ? QString::fromStdString(hint) : QString());
}

// Before the property is first set, property() returns an invalid QVariant, which toBool() turns
// into false.
bool TSearchForm::hintShown(const QLineEdit* field) { return field->property("showHint").toBool(); }

// Goes through closeEvent(), so quitting during a search waits for the walk like any other close.
void TSearchForm::QuitButtonOnClick() { close(); }

// A search runs on this same thread and dispatches events as it goes, so a close can arrive while
// the walk is still on the call stack. Ignoring the event keeps the window open for it.
void TSearchForm::closeEvent(QCloseEvent* event) {
    if (m_running) {
        // Let the walk unwind first; the run closes the window when it returns.
        StopSearch = true;
        m_closeRequested = true;
        event->ignore();
        return;
    }
    event->accept();
    // The search window is the program: other windows do not keep it alive.
    QCoreApplication::quit();
}
