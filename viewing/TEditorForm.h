#pragma once

#include <QMainWindow>
#include <QPointer>
#include <optional>
#include <string>

#include "TextFileLoader.h"
#include "TextFinder.h"
#include "ui_EditorForm.h"

class BlockLayoutsAhead;
class PrintRun;
class QInputDialog;
class QKeyEvent;
class QLabel;
class QMenu;
class QShortcut;
class QTimer;

/// The built-in editor: one found file in a text control, opened read-only,
/// with a status line and a vertical scroll bar that follow the window's own
/// line counter, `Topline`. The counter moves with the navigation keys, the
/// scroll bar and Find, not with the caret; the scroll bar moves the caret by
/// lines. Nothing is ever written back.
///
/// The file comes in a part at a time on a thread of its own (TextFileLoader):
/// the first screen shows at once, the rest while the window is already in
/// use, and a file that does not answer holds up no window.
class TEditorForm : public QMainWindow {
    Q_OBJECT
public:
    /// `entry` is the result entry to show, as its bytes; with none the window
    /// stays empty. With `archiveLength`, the entry is a member of an archive
    /// whose path is its first `archiveLength` bytes, read from the archive.
    explicit TEditorForm(std::optional<std::string> entry = std::nullopt, QWidget* owner = nullptr,
                         TextFileLoader::Limits limits = {}, std::size_t archiveLength = 0);
    ~TEditorForm() override;

    /// A new window on `entry`, owned by `owner`, shown once the file's first
    /// part is in, or at once, saying that it is loading, when that part is
    /// slow to come. When the file cannot be read (and says so at once), a
    /// message box over `owner` names the file and the reason, and there is
    /// no window: nullptr. With `line` (counted from 0, as the status
    /// line counts) the caret goes to the start of that line and the status
    /// line counts from it, as soon as the line has come in, unless the user
    /// has moved on by then.
    static TEditorForm* open(const std::string& entry, QWidget* owner,
                             TextFileLoader::Limits limits = {}, int line = 0,
                             std::size_t archiveLength = 0);

    /// Why the entry could not be loaded at all; empty when it was, while it
    /// may still be, or when there was none.
    QString loadFailure() const { return m_loader->failure(); }
    bool loading() const { return m_loader->loading(); }

    Ui::EditorForm& form() { return m_ui; }
    /// Lines of the text, a last line without its line end included.
    int lineCount() const;

    // For tests: the counters as they stand between two status refreshes.
    int topline() const { return Topline; }
    int rows() const { return Rows; }

    /// A press of a navigation key, typed or fed by the scroll bar. KeyCode:
    /// Qt's key code with its modifiers (QKeyCombination::toCombined).
    void EditorOnScan(int KeyCode);

    enum class ScrollCode { Line, Page, Track, Position, EndScroll };
    /// A scroll event of ScrollBarV, before the bar moves to `position`.
    void ScrollBarVOnScroll(ScrollCode code, int position);

public slots:
    void EditorFormOnResize();
    void Timer1OnTimer();
    void UpdateStatus();
    void FindMIOnClick();
    void FindnextMIOnClick();
    void WordWrapMIOnClick();
    void ReadOnlyMIOnClick();
    void CopyPopUpMIOnClick();
    void CutPopUpMIOnClick();
    void PastePopUpMIOnClick();
    void DeletePopUpMIOnClick();
    void MenuItemCloseOnClick();
    void SaveMIOnClick();
    void SaveAsMIOnClick();
    void PrintMIOnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EditorFormOnCreate();
    // The parts the form file cannot hold (TEditorFormSetup.cpp).
    void finishForm();
    void connectHandlers();
    void setReadOnly(bool readOnly);
    /// Lets editing begin once the whole text is in, if the user asked for it.
    void loadingFinished();
    void applyTypingMode();
    /// Whether `key` types over the character under the caret.
    bool overwritesCharacter(const QKeyEvent& key) const;
    void setPanelWidths();
    /// Moves the caret `lines` lines down (up when negative), as that many
    /// arrow keys would, each counted by EditorOnScan.
    void feedArrows(int lines);
    /// The end-of-scroll event: the counter goes to the bar's position.
    void endScroll();
    /// Looks on for the text of a Find that is still looking.
    void findOn();
    /// Ends a Find that is still looking.
    void stopFinding();
    /// Lets the event loop run until the first part is in, the loading
    /// failed, or a moment has passed.
    void awaitFirstPart();
    /// Puts the caret on m_startLine once it is there.
    void goToStartLine();

    std::optional<std::string> m_entry;
    std::size_t m_archiveLength = 0;  // of a member's entry
    Ui::EditorForm m_ui;
    QTimer* Timer1 = nullptr;
    QInputDialog* FindDialog1 = nullptr;
    QMenu* EditorPopupMenu = nullptr;
    QLabel* m_panels[3] = {};
    TextFileLoader* m_loader = nullptr;
    BlockLayoutsAhead* m_layoutsAhead = nullptr;
    QPointer<PrintRun> m_printRun;  // a print still going

    std::optional<TextFinder> m_finding;  // a Find still looking while the file comes in
    // What the last Find or Find next reported, where Find next goes on
    // from: its text and line; -1 while none has reported one.
    QString m_foundText;
    int m_foundLine = -1;
    bool m_findingShown = false;         // the status line says so
    QShortcut* m_stopFinding = nullptr;  // Esc, while it is
    int m_startLine = 0;                 // where the caret is yet to go; 0: nowhere
    int Rows = 0;
    int Topline = 0;
    bool VScrollActive = false;
    bool m_barPressed = false;  // a mouse button that scrolls is held on ScrollBarV
    bool InsertMode = false;
    bool m_wantReadOnly = true;  // as Read only is ticked; the text may wait for the loading
};
