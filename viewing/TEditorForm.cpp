#include "TEditorForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPrinter>
#include <QShortcut>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "BlockLayoutsAhead.h"
#include "DocumentPrintedRows.h"
#include "KeptWindowSizes.h"
#include "PrintRun.h"

namespace {

// How long open() waits for the first part of a file before it shows the window.
constexpr int FirstPartWaitMs = 150;

QString entryText(const std::string& entry) {
    return QFile::decodeName(QByteArray::fromStdString(entry));
}

}  // namespace

TEditorForm::TEditorForm(std::optional<std::string> entry, QWidget* owner,
                         TextFileLoader::Limits limits, std::size_t archiveLength)
    : QMainWindow(owner), m_entry(std::move(entry)), m_archiveLength(archiveLength) {
    m_ui.setupUi(this);
    m_loader = new TextFileLoader(m_ui.Editor, limits, this);
    m_layoutsAhead = new BlockLayoutsAhead(m_ui.Editor->document(), this);
    finishForm();
    connectHandlers();
    EditorFormOnCreate();
}

TEditorForm::~TEditorForm() = default;

TEditorForm* TEditorForm::open(const std::string& entry, QWidget* owner,
                               TextFileLoader::Limits limits, int line, std::size_t archiveLength) {
    QPointer<TEditorForm> editor = new TEditorForm(entry, owner, limits, archiveLength);
    editor->awaitFirstPart();
    if (!editor) return nullptr;  // its owner went meanwhile
    const QString failure = editor->loadFailure();
    if (!failure.isEmpty()) {
        delete editor;
        // Plain text: a file name is never read as markup.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                        QStringLiteral("Cannot open %1: %2").arg(entryText(entry), failure),
                        QMessageBox::Ok, owner);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return nullptr;
    }
    // Closing is for good: the window and its text go.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->m_startLine = std::max(line, 0);
    keptwindowsizes::restore(editor, KeptSettings::Window::Editor);
    editor->show();
    editor->goToStartLine();
    return editor;
}

// A file that answers gives its first part within a few milliseconds, and
// one that cannot be read says so as soon: then there is a message box and
// no window. A file slower than that gets its window at once, which says
// that it is loading and can be closed; what befalls the file later is said
// there. Meanwhile the timers and the other windows' paints go on; input
// waits the moment, so that no window acts while this one is being made.
void TEditorForm::awaitFirstPart() {
    if (m_loader->hasAnswered()) return;
    QEventLoop wait;
    connect(m_loader, &TextFileLoader::answered, &wait, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
    QTimer::singleShot(FirstPartWaitMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void TEditorForm::EditorFormOnCreate() {
    setWindowTitle(QStringLiteral("Ferrit editor"));
    setReadOnly(true);
    m_ui.ReadOnlyMI->setChecked(m_ui.Editor->isReadOnly());
    m_ui.Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ui.WordWrapMI->setChecked(m_ui.Editor->lineWrapMode() != QPlainTextEdit::NoWrap);
    if (m_entry) {
        // The file comes in on a thread of its own; a window that cannot
        // load it is not shown (open()).
        m_loader->start(*m_entry, m_archiveLength);
        setWindowTitle(QStringLiteral("Ferrit - ") + entryText(*m_entry));
    }
    Rows = 0;
    Topline = 0;
    VScrollActive = false;
    m_ui.ScrollBarV->setMaximum(lineCount());
    m_ui.ScrollBarV->setMinimum(0);
    m_ui.ScrollBarV->setSingleStep(1);
    setPanelWidths();
    m_ui.Editor->setTextCursor(QTextCursor(m_ui.Editor->document()));
    // Timer1 runs while the window is on the screen (showEvent): the start-up
    // window, never shown, does not wake the program ten times a second.
}

int TEditorForm::lineCount() const {
    const QTextDocument* document = m_ui.Editor->document();
    const int blocks = document->blockCount();
    // An empty last block is what follows the last line end, not a line.
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

void TEditorForm::Timer1OnTimer() {
    goToStartLine();
    UpdateStatus();
}

// The line may come in after the window opened. A user who moved the caret
// or the line counter meanwhile stays where they are.
void TEditorForm::goToStartLine() {
    if (m_startLine <= 0) return;
    if (Topline != 0 || m_ui.Editor->textCursor().position() != 0) {
        m_startLine = 0;
        return;
    }
    if (lineCount() <= m_startLine) {
        if (!m_loader->loading()) m_startLine = 0;  // the text is shorter
        return;
    }
    m_ui.Editor->setTextCursor(
        QTextCursor(m_ui.Editor->document()->findBlockByNumber(m_startLine)));
    m_ui.Editor->centerCursor();
    Topline = std::exchange(m_startLine, 0);
    UpdateStatus();
}

void TEditorForm::UpdateStatus() {
    const int lines = lineCount();
    m_ui.ScrollBarV->setMaximum(lines);
    Topline = std::clamp(Topline, 0, m_ui.ScrollBarV->maximum());
    m_ui.ScrollBarV->setValue(Topline);
    m_panels[0]->setText(QStringLiteral("Line %1 of %2").arg(Topline).arg(lines));
    m_panels[1]->setText(!m_ui.Editor->isReadOnly()
                             ? InsertMode ? QStringLiteral("Insert") : QStringLiteral("Overwrite")
                         : m_wantReadOnly ? QStringLiteral("Read only")
                                          : QStringLiteral("Read only until loaded"));
    // The third panel says what the loading did to the text, if anything, and
    // that a Find is still looking.
    QStringList notices;
    if (m_finding)
        notices << QStringLiteral("Still looking for \"%1\" (Esc stops)").arg(m_finding->text());
    if (const QString loading = m_loader->notice(); !loading.isEmpty()) notices << loading;
    const QString notice = notices.join(QStringLiteral("; "));
    m_findingShown = m_finding.has_value();
    m_stopFinding->setEnabled(m_findingShown);
    m_panels[2]->setText(notice);
    // The text found for is the user's: never read as markup.
    m_panels[2]->setToolTip(notice.isEmpty() ? QString() : Qt::convertFromPlainText(notice));
}

void TEditorForm::EditorOnScan(int KeyCode) {
    const QKeyCombination key = QKeyCombination::fromCombined(KeyCode);
    // With Shift, Ctrl or Alt held a key is another key; the keypad's arrows are arrows.
    if ((key.keyboardModifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return;
    switch (key.key()) {
        case Qt::Key_PageUp:
            if (!VScrollActive) Topline -= m_ui.ScrollBarV->pageStep();
            break;
        case Qt::Key_PageDown:
            // No text row fits (or no resize yet): no page to go by.
            if (!VScrollActive && Rows > 0) Topline = (Topline + Rows) / Rows * Rows;
            break;
        case Qt::Key_Up:
            if (!VScrollActive) --Topline;
            break;
        case Qt::Key_Down:
            if (!VScrollActive) ++Topline;
            break;
        case Qt::Key_Insert:
            InsertMode = !InsertMode;
            applyTypingMode();
            break;
        default:
            break;
    }
}

void TEditorForm::ScrollBarVOnScroll(ScrollCode code, int position) {
    Topline = std::clamp(position, 0, m_ui.ScrollBarV->maximum());
    feedArrows(Topline - m_ui.ScrollBarV->value());
    VScrollActive = code == ScrollCode::Track;
}

void TEditorForm::endScroll() {
    ScrollBarVOnScroll(ScrollCode::EndScroll, m_ui.ScrollBarV->value());
}

void TEditorForm::feedArrows(int lines) {
    if (lines == 0) return;
    const int arrow = lines > 0 ? Qt::Key_Down : Qt::Key_Up;
    for (int i = std::abs(lines); i > 0; --i) EditorOnScan(arrow);
    // One move to the line the presses would reach, keeping the column: a key
    // event per line would lay out every line passed over, which a drag
    // across a long file makes seconds of work.
    const QTextDocument* document = m_ui.Editor->document();
    QTextCursor cursor = m_ui.Editor->textCursor();
    const int column = cursor.positionInBlock();
    const int target =
        std::clamp(cursor.blockNumber() + lines, 0, std::max(0, document->blockCount() - 1));
    const QTextBlock block = document->findBlockByNumber(target);
    cursor.setPosition(block.position() + std::min(column, block.length() - 1));
    m_ui.Editor->setTextCursor(cursor);
}

void TEditorForm::EditorFormOnResize() {
    const int rowHeight = fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Hy")).height();
    Rows = rowHeight > 0 ? m_ui.Editor->height() / rowHeight : 0;
    m_ui.ScrollBarV->setPageStep(Rows);
    setPanelWidths();
}

void TEditorForm::setPanelWidths() {
    const int width = m_ui.StatusBar->width() / 3;
    for (QLabel* panel : m_panels) panel->setFixedWidth(width);
}

void TEditorForm::FindMIOnClick() {
    if (FindDialog1->exec() != QDialog::Accepted) return;
    // A new Find takes the place of one still looking.
    const bool wasLooking = m_finding.has_value();
    m_finding.reset();
    m_foundLine = -1;
    const QString text = FindDialog1->textValue();
    if (!text.isEmpty()) m_finding.emplace(text);
    findOn();
    if (wasLooking && !m_finding) UpdateStatus();
}

// On from the line the last Find or Find next reported, with its text. While
// a Find still looks, or before one has reported a line, nothing happens; so
// it does where no line below holds the text.
void TEditorForm::FindnextMIOnClick() {
    if (m_finding || m_foundLine < 0) return;
    m_finding.emplace(m_foundText, m_foundLine + 1);
    findOn();
}

// While the file comes in, a Find goes on with each part, and the status line
// says that it is still looking. Once the whole text is looked through
// without a match, nothing happens.
void TEditorForm::findOn() {
    if (!m_finding) return;
    QTextDocument* document = m_ui.Editor->document();
    const bool loading = m_loader->loading();
    // The last line may still grow while the file comes in.
    const int lines = document->blockCount() - (loading ? 1 : 0);
    const int line = m_finding->findBefore(*document, lines);
    if (line >= 0) {
        m_foundText = m_finding->text();
        m_foundLine = line;
        m_finding.reset();
        Topline = line;
        UpdateStatus();
        return;
    }
    if (!loading) m_finding.reset();  // in no line: nothing happens
    if (loading != m_findingShown) UpdateStatus();
}

void TEditorForm::stopFinding() {
    if (!m_finding) return;
    m_finding.reset();
    UpdateStatus();
}

// Checkable items have ticked themselves by the time they trigger: each
// handler sets the tick from the state it gives.
void TEditorForm::WordWrapMIOnClick() {
    const bool wrap = m_ui.Editor->lineWrapMode() == QPlainTextEdit::NoWrap;
    m_ui.Editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_ui.WordWrapMI->setChecked(wrap);
}

void TEditorForm::ReadOnlyMIOnClick() {
    m_wantReadOnly = !m_wantReadOnly;
    // The loading keeps no undo steps, and could not keep them apart from
    // the user's: the text stays read-only until the rest is in, so that
    // every edit can be undone, and the window answers meanwhile.
    setReadOnly(m_wantReadOnly || m_loader->loading());
    m_ui.ReadOnlyMI->setChecked(m_wantReadOnly);
    UpdateStatus();
}

void TEditorForm::loadingFinished() {
    if (!m_wantReadOnly && m_ui.Editor->isReadOnly()) setReadOnly(false);
    UpdateStatus();
}

void TEditorForm::setReadOnly(bool readOnly) {
    m_ui.Editor->setReadOnly(readOnly);
    // Editing may make the widest line shorter, which the control answers
    // by laying out every line: the layouts are made ahead of that.
    if (readOnly)
        m_layoutsAhead->stop();
    else
        m_layoutsAhead->start();
    // Read-only text keeps a caret that the keys and the scroll bar move.
    if (readOnly)
        m_ui.Editor->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);
    applyTypingMode();
}

void TEditorForm::applyTypingMode() {
    // Text is typed in the mode the status line shows; read-only text keeps
    // the plain caret.
    m_ui.Editor->setOverwriteMode(!InsertMode && !m_ui.Editor->isReadOnly());
}

bool TEditorForm::overwritesCharacter(const QKeyEvent& key) const {
    if (!m_ui.Editor->overwriteMode() || m_ui.Editor->isReadOnly()) return false;
    // What the control types; a key it does not type leaves the step empty.
    const QString text = key.text();
    return !text.isEmpty() && (text.front().isPrint() || text.front() == u'\t');
}

void TEditorForm::CopyPopUpMIOnClick() { m_ui.Editor->copy(); }

void TEditorForm::CutPopUpMIOnClick() {
    if (!m_ui.Editor->isReadOnly()) m_ui.Editor->cut();
}

void TEditorForm::PastePopUpMIOnClick() {
    if (!m_ui.Editor->isReadOnly()) m_ui.Editor->paste();
}

void TEditorForm::DeletePopUpMIOnClick() {
    if (m_ui.Editor->isReadOnly()) return;
    QTextCursor cursor = m_ui.Editor->textCursor();
    cursor.removeSelectedText();
    m_ui.Editor->setTextCursor(cursor);
}

void TEditorForm::MenuItemCloseOnClick() { close(); }

// There is no way to write the text back: these items do nothing.
void TEditorForm::SaveMIOnClick() {}
void TEditorForm::SaveAsMIOnClick() {}

// The text as it has come in by now, in the window's font, each page headed
// by the file's path. The lines that come in while it prints are not
// printed; the progress dialog keeps the window's input, so that no edit
// changes a line before it is printed.
void TEditorForm::PrintMIOnClick() {
    if (m_printRun) return;
    const QString path = m_entry ? QFileInfo(entryText(*m_entry)).absoluteFilePath() : QString();
    std::unique_ptr<QPrinter> printer = PrintRun::askForPrinter(this, QFileInfo(path).fileName());
    if (!printer) return;
    m_printRun = new PrintRun(this, std::move(printer), m_ui.Editor->font(), {path});
    m_printRun->print(std::make_unique<DocumentPrintedRows>(m_ui.Editor->document(), lineCount()));
}

bool TEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.Editor) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            EditorOnScan(key->keyCombination().toCombined());
            if (overwritesCharacter(*key)) {
                // The control removes the character under the caret and
                // types the key as two changes; one key is one undo step.
                QTextCursor step(m_ui.Editor->document());
                step.beginEditBlock();
                static_cast<QObject*>(m_ui.Editor)->event(event);
                step.endEditBlock();
                return true;
            }
        } else if (event->type() == QEvent::Resize)
            EditorFormOnResize();  // the text area follows every resize of the window
    } else if (watched == m_ui.ScrollBarV && (event->type() == QEvent::MouseButtonPress ||
                                              event->type() == QEvent::MouseButtonRelease)) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        const bool scrollButton = button == Qt::LeftButton || button == Qt::MiddleButton;
        if (scrollButton && event->type() == QEvent::MouseButtonPress) {
            m_barPressed = true;
        } else if (scrollButton && m_barPressed) {
            m_barPressed = false;
            // A press on an arrow or the shaft ends here; a drag of the thumb
            // ends when the bar lets it go (sliderReleased).
            if (!m_ui.ScrollBarV->isSliderDown()) endScroll();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TEditorForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Timer1->start();
}

void TEditorForm::hideEvent(QHideEvent* event) {
    Timer1->stop();
    QMainWindow::hideEvent(event);
}

void TEditorForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    keptwindowsizes::keep(this, KeptSettings::Window::Editor);
}

void TEditorForm::closeEvent(QCloseEvent* event) {
    // Nothing is asked and nothing written; the text goes with the window.
    event->accept();
    Timer1->stop();
    if (m_printRun) m_printRun->cancel();
    m_loader->stop();
    m_layoutsAhead->stop();
    m_ui.Editor->clear();
}
