#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "DateTimeValidation.h"
#include "ResultDragData.h"
#include "SearchCriteria.h"
#include "SearchLimits.h"
#include "SearchListener.h"
#include "ui_SearchForm.h"

class QKeyEvent;
class QLineEdit;
class KeptSettings;
class LimitsDialog;
class ResultListModel;
class PrintRun;
class ResultPopupMenu;
class SummaryLabel;
class TPickEditorDialog;
class TDescriptionForm;

/// The search window: the program's main window and the owner of all search
/// state. A search runs inside SearchButtonOnClick on the GUI thread; the
/// engine calls back through SearchListener, and pending events are dispatched
/// once per directory and between the blocks of a long file.
class TSearchForm : public QMainWindow, private SearchListener {
    Q_OBJECT
public:
    /// `arguments` are the command-line arguments after the program's name,
    /// with Qt's own options already taken out.
    explicit TSearchForm(const std::vector<std::string>& arguments, QWidget* parent = nullptr);
    /// As above, with the national settings and today's date taken from
    /// `dateTime` instead of the system.
    TSearchForm(const std::vector<std::string>& arguments, DateTimeSources dateTime,
                QWidget* parent = nullptr);
    ~TSearchForm() override;

    /// The form's controls, by their names in SearchForm.ui.
    Ui::SearchForm& form() { return m_ui; }
    ResultListModel& results() { return *m_results; }
    bool searchRunning() const { return m_running; }
    /// Found files open in the built-in editor (else in ExternalEditor): what
    /// the editor dialog shows first at start-up.
    bool useInternalEditor() const { return UseInternalEditor; }
    /// The editor-selection dialog made at start-up, which ExternalEditorMIOnClick
    /// runs; until one is given the item does nothing.
    void setPickEditorDialog(TPickEditorDialog* dialog) { m_pickEditorDialog = dialog; }
    /// The window that Help, Description and Help, To do fill; made at
    /// start-up with the other windows. Until one is given they do nothing.
    void setDescriptionForm(TDescriptionForm* form);
    /// What earlier runs kept, which this window offers and adds to: the
    /// fields' histories in their lists, the external program in the
    /// editor-selection dialog (given before). The fields, the ticks and the
    /// editor in use stay as start-up set them. Until one is given nothing
    /// is kept.
    void setKeptSettings(KeptSettings* kept);

signals:
    /// A new About dialog, about to be shown (Help, About makes one each
    /// time): the program hands it to what watches its fixed-size windows.
    void aboutDialogMade(QWidget* dialog);

public slots:
    void Form1OnCreate();
    void SearchButtonOnClick();
    void StopButtonOnClick();
    void QuitButtonOnClick();
    void IgnoreCaseCheckBoxOnClick();
    void IgnoreCaseMIOnClick();
    void IncludeSubsCheckBoxOnClick();
    void IncludeSubsMIOnClick();
    void ShowHintsMIOnClick();
    void ShowSizeMIOnClick();
    void ShowDateMIOnClick();
    void AboutMIOnClick();
    void DescriptionMIOnClick();
    void ToDoMIOnClick();
    void ListBox1OnCanDrag(int X, int Y, bool& Accept);
    void ListBox1OnStartDrag(ResultDragData& DragData);
    void EditButtonOnClick();
    void ExternalEditorMIOnClick();
    void ListBox1OnContextMenu(QPoint globalPos);
    void ResultLinesMIOnClick();
    void ResultOpenMIOnClick();
    void ResultFolderMIOnClick();
    void ResultCopyMIOnClick();
    void ResultCopyAllMIOnClick();
    void PrintListMIOnClick();
    void ClearHistoryMIOnClick();
    void LimitsMIOnClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What tests see of the state: tests/SearchFormProbe.h.
    friend class SearchFormProbe;

    // Search state. Texts are byte strings, as the file system has them.
    std::string cwd;
    // What the next or the last run looks for: SearchRoot, SearchMask,
    // SearchString (CheckString folded for Ignore case), Recursion and the
    // date bounds (CheckAfterDT, AfterDT, CheckBeforeDT, BeforeDT), handed to
    // the engine as they stand.
    SearchCriteria m_criteria;
    std::string CheckString;
    std::string DTTemplate;
    std::string DTMask;
    std::string DTHint;
    std::string ExternalEditor;
    bool StopSearch = false;
    bool SearchFiles = false;
    bool ShowFileDT = false;
    bool ShowFileSize = false;
    std::int64_t DirCount = 0;
    std::int64_t FileCount = 0;
    std::int64_t MatchCount = 0;
    std::int64_t StartTime = 0;  // monotonic milliseconds at the start of the last walk
    std::int64_t StopTime = 0;   // ... and at its end
    std::int64_t DeltaTime = 0;  // milliseconds the last walk took
    QLineEdit* RestoringFocus = nullptr;
    bool UseInternalEditor = false;

    // The date/time fields (TSearchFormDateFields.cpp). MaskEdit is AfterEdit or BeforeEdit.
    void InitializeDTStructures();
    void MaskEditOnEnter(QLineEdit* MaskEdit);
    /// Key: the typed character; set to NUL to swallow the key.
    void MaskEditOnKeyPress(QLineEdit* MaskEdit, QChar& Key);
    /// KeyCode: Qt's key code with its modifiers (QKeyCombination::toCombined);
    /// set to 0 to swallow the key.
    void MaskEditOnScan(QLineEdit* MaskEdit, int& KeyCode);
    void MaskEditClear(QLineEdit* MaskEdit);
    void MaskEditSkipMaskChars(QLineEdit* MaskEdit);
    void MaskEditOnExit(QLineEdit* MaskEdit);
    /// 0, or the 1-based position of the first offending character.
    int MaskEditValidateDateTime(QLineEdit* MaskEdit);
    void AfterEditOnEnter();
    void AfterEditOnExit();
    void AfterEditOnKeyPress(QChar& Key);
    void AfterEditOnScan(int& KeyCode);
    void AfterEditOnClick();
    void AfterEditOnDblClick();
    void AfterEditOnMouseUp();
    void BeforeEditOnEnter();
    void BeforeEditOnExit();
    void BeforeEditOnKeyPress(QChar& Key);
    void BeforeEditOnScan(int& KeyCode);
    void BeforeEditOnClick();
    void BeforeEditOnDblClick();
    void BeforeEditOnMouseUp();

    // SearchListener
    bool enterDirectory() override;
    void lookingAt(const std::string& path) override;
    void matched(const std::string& path) override;
    bool foldCase() override;
    bool closeRequested() override;
    bool stopRequested() override { return StopSearch; }
    FailureAnswer scanFailed(const std::string& path) override;
    void matchedMember(const std::string& entry, std::size_t archiveLength) override;
    FailureAnswer archiveFailed(const std::string& path, const std::string& message) override;
    void cannotGoOn(const std::string& path, Shortage why) override;

    // The result list's context menu (TSearchFormResultMenu.cpp).
    void connectResultMenu();
    void updateResultMenu();
    std::string selectedEntryPath() const;
    std::string selectedFileOnDisk() const;
    // Why a member of an archive is not handed to another program.
    static QString noFileOnDisk();
    /// Drops a Copy All still being made: a later copy, ours or another
    /// program's, is what the clipboard keeps.
    void cancelCopyAll();

    // The limits: the Options menu's ticks and the Limits window
    // (TSearchFormLimits.cpp).
    void connectLimits();
    void resetLimits();
    void showLimits();
    void applyLimits();

    void finishForm();
    void placeOnScreen();
    void connectHandlers();
    QList<QWidget*> inputControls() const;
    void setInputControlsEnabled(bool enabled);
    bool isInputControl(const QWidget* widget) const;
    void showProgress();
    void showLookingAt();
    /// While a run goes on: the progress line painted once 20 ms have passed
    /// since its last paint, and pending events dispatched (the line brought
    /// up to date first) once 20 ms have passed since the last dispatch.
    void paintProgressWhenDue();
    void dispatchEventsWhenDue();
    std::string fileFieldBytes() const;
    void setFileField(const std::string& bytes);
    static void setHintShown(QLineEdit* field, bool shown, const std::string& hint);
    static bool hintShown(const QLineEdit* field);

    // Date fields: the Qt side of their events (TSearchFormDateFields.cpp).
    void connectDateFields();
    bool dateFieldEvent(QLineEdit* field, QEvent* event);
    bool dateFieldKey(QLineEdit* field, QKeyEvent* event);
    void returnFocus(QLineEdit* field, int caret);
    void postArrow(QLineEdit* field, int key);
    void sendArrow(QLineEdit* field, int key);
    void runPostedArrows();

    std::vector<std::string> m_arguments;
    DateTimeSources m_dateTime;
    DateFieldLayout m_dateLayout;
    // Arrow keys fed to a date field, handled after the key that caused them.
    std::deque<std::pair<QLineEdit*, int>> m_postedArrows;
    // A bad date field whose focus return waits for the run to end, and the caret.
    std::pair<QLineEdit*, int> m_focusReturn{nullptr, 0};
    Ui::SearchForm m_ui;
    ResultListModel* m_results = nullptr;
    ResultPopupMenu* m_resultMenu = nullptr;
    SummaryLabel* m_summaryLabel = nullptr;  // shows ResultLabel's text
    QPointer<PrintRun> m_printRun;           // a print of the list still going
    TPickEditorDialog* m_pickEditorDialog = nullptr;
    KeptSettings* m_kept = nullptr;
    QPointer<TDescriptionForm> m_descriptionForm;
    SearchLimits m_limits;                   // what the Limits window set
    LimitsDialog* m_limitsDialog = nullptr;  // made when first opened
    bool m_running = false;
    bool m_searchFolds = false;  // the last search folded a-z (when it began)
    bool m_closeRequested = false;
    bool m_searchCutShort = false;  // the last search could not go on (cannotGoOn())
    // The File field as start-up put it in, bytes and shown text: a path that
    // is not valid UTF-8 keeps its bytes while the user leaves it unchanged.
    std::string m_fileFieldBytes;
    QString m_fileFieldShown;
    // Progress: the entry looked at now, painted once 20 ms have passed.
    std::string m_lookingAt;
    bool m_lookingAtShown = true;
    std::int64_t m_lastProgressPaint = 0;  // cheap clock
    std::int64_t m_lastDispatch = 0;       // monotonic clock
};
