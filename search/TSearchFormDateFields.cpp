// The date/time fields AfterEdit and BeforeEdit: their template and hint,
// typing over the template, the caret stepping over the fixed characters,
// and the validation when a field is left.
//
// Qt's line edit knows no overwrite typing, and a field's key must be seen
// before the line edit acts on it, so an event filter takes the fields' key, mouse and focus
// events, runs the handlers, and does the field's own part (overwrite one character, move the caret
// one step, move the focus on Tab) itself or through QLineEdit.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <algorithm>

#include "TSearchForm.h"

namespace {

constexpr int KeyLeft = Qt::Key_Left;
constexpr int KeyRight = Qt::Key_Right;
constexpr int KeyBackspace = Qt::Key_Backspace;
constexpr int KeyTab = Qt::Key_Tab;
constexpr int KeyDelete = Qt::Key_Delete;
const int KeyShiftTab = QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab).toCombined();

// Switching to another window, or a menu taking the keyboard for a while, is
// no leaving of the field: the user comes back to where they were typing.
bool isPassingFocusChange(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

// The caret is the start of the selection, if there is one.
int caretOf(const QLineEdit* field) {
    return field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
}

void collapseSelection(QLineEdit* field) { field->setCursorPosition(caretOf(field)); }

// The field's own handling of an arrow key that got through: one step.
void moveCaretOneStep(QLineEdit* field, int keyCode) {
    const int s = caretOf(field);
    const int to = keyCode == KeyRight ? s + 1 : s - 1;
    field->setCursorPosition(std::clamp(to, 0, static_cast<int>(field->text().size())));
}

}  // namespace

void TSearchForm::InitializeDTStructures() {
    RestoringFocus = nullptr;
    m_dateLayout = dateFieldLayout(m_dateTime.national);
    // An order the fields cannot show has been replaced; everything after
    // this sees the replacement.
    m_dateTime.national = m_dateLayout.national;
    DTTemplate = m_dateLayout.DTTemplate;
    DTMask = m_dateLayout.DTMask;
    DTHint = m_dateLayout.DTHint;
    m_criteria.CheckAfterDT = false;
    m_criteria.CheckBeforeDT = false;
    setHintShown(m_ui.AfterEdit, true, DTHint);
    setHintShown(m_ui.BeforeEdit, true, DTHint);
    m_ui.ShowHintsMI->setChecked(hintShown(m_ui.AfterEdit));
}

// Overwrite typing needs no switching when a field is entered or left: the
// fields always overwrite (dateFieldKey), and no other control shares a mode.

void TSearchForm::MaskEditOnEnter(QLineEdit* MaskEdit) {
    if (MaskEdit->text().isEmpty()) MaskEdit->setText(QString::fromStdString(DTTemplate));
    MaskEdit->setCursorPosition(0);
}

void TSearchForm::MaskEditClear(QLineEdit* MaskEdit) {
    MaskEdit->setText(QString::fromStdString(DTTemplate));
    MaskEdit->setCursorPosition(0);
}

void TSearchForm::MaskEditOnKeyPress(QLineEdit* MaskEdit, QChar& Key) {
    collapseSelection(MaskEdit);
    if (Key == u' ' || (Key >= u'0' && Key <= u'9')) {
        // The character goes in at s and the caret to s + 1; the posted Right
        // then steps over the fixed character there.
        if (datecaret::skipsRight(DTMask, caretOf(MaskEdit))) postArrow(MaskEdit, KeyRight);
    } else {
        Key = QChar();
    }
}

void TSearchForm::MaskEditOnScan(QLineEdit* MaskEdit, int& KeyCode) {
    collapseSelection(MaskEdit);
    const int s = caretOf(MaskEdit);
    if (KeyCode == KeyLeft) {
        if (datecaret::skipsLeft(DTMask, s)) postArrow(MaskEdit, KeyLeft);
    } else if (KeyCode == KeyRight) {
        if (datecaret::skipsRight(DTMask, s)) postArrow(MaskEdit, KeyRight);
    } else if (KeyCode == KeyBackspace) {
        postArrow(MaskEdit, KeyLeft);  // moves like Left, erases nothing
        KeyCode = 0;
    } else if (KeyCode == KeyTab || KeyCode == KeyShiftTab) {
        // Passes on: the focus moves, and leaving validates.
    } else if (KeyCode == KeyDelete) {
        MaskEditClear(MaskEdit);
        KeyCode = 0;
    } else {
        KeyCode = 0;
    }
}

void TSearchForm::MaskEditSkipMaskChars(QLineEdit* MaskEdit) {
    collapseSelection(MaskEdit);
    if (datecaret::standsBeforeFixed(DTMask, caretOf(MaskEdit))) sendArrow(MaskEdit, KeyRight);
}

void TSearchForm::MaskEditOnExit(QLineEdit* MaskEdit) {
    if (RestoringFocus == MaskEdit) RestoringFocus = nullptr;
    // While the focus goes back to the other field after its bad entry, this
    // one is left as it is: two bad fields must not toss the focus to and fro.
    const int BadChar = RestoringFocus == nullptr ? MaskEditValidateDateTime(MaskEdit) : 0;
    if (BadChar == 0) return;

    const int p = BadChar - 1;
    MaskEdit->setCursorPosition(p);
    RestoringFocus = MaskEdit;
    // After the focus change in progress.
    QMetaObject::invokeMethod(
        this, [this, MaskEdit, p] { returnFocus(MaskEdit, p); }, Qt::QueuedConnection);
}

// The field takes the focus back (its enter handling puts the caret at 0),
// then the caret goes before the offending character. A click on Search
// that left the field starts no run while this is under way
// (SearchButtonOnClick); should a run have locked the field all the same,
// the return waits for the run to end. A return that cannot happen leaves
// nothing under way.
void TSearchForm::returnFocus(QLineEdit* field, int caret) {
    if (m_running && !field->isEnabled()) {
        m_focusReturn = {field, caret};
        return;
    }
    field->setFocus(Qt::OtherFocusReason);
    if (field->window()->focusWidget() != field) {
        if (RestoringFocus == field) RestoringFocus = nullptr;
        return;
    }
    field->setCursorPosition(caret);
}

int TSearchForm::MaskEditValidateDateTime(QLineEdit* MaskEdit) {
    const bool after = MaskEdit == m_ui.AfterEdit;
    bool& check = after ? m_criteria.CheckAfterDT : m_criteria.CheckBeforeDT;
    check = false;
    const DateTimeEntry entry = validateDateTime(dateFieldText(MaskEdit->text().toStdString()),
                                                 m_dateLayout, m_dateTime.today());
    if (!entry.inForce) return entry.BadChar;

    MaskEdit->setText(QString::fromStdString(entry.normalForm));
    check = true;
    (after ? m_criteria.AfterDT : m_criteria.BeforeDT) = entry.value;
    if (boundsReversed(m_criteria.CheckAfterDT, m_criteria.AfterDT, m_criteria.CheckBeforeDT,
                       m_criteria.BeforeDT)) {
        const QString afterText = m_ui.AfterEdit->text();
        m_ui.AfterEdit->setText(m_ui.BeforeEdit->text());
        m_ui.BeforeEdit->setText(afterText);
        std::swap(m_criteria.AfterDT, m_criteria.BeforeDT);
    }
    return 0;
}

void TSearchForm::AfterEditOnEnter() { MaskEditOnEnter(m_ui.AfterEdit); }
void TSearchForm::AfterEditOnExit() { MaskEditOnExit(m_ui.AfterEdit); }
void TSearchForm::AfterEditOnKeyPress(QChar& Key) { MaskEditOnKeyPress(m_ui.AfterEdit, Key); }
void TSearchForm::AfterEditOnScan(int& KeyCode) { MaskEditOnScan(m_ui.AfterEdit, KeyCode); }
void TSearchForm::AfterEditOnClick() { MaskEditSkipMaskChars(m_ui.AfterEdit); }
void TSearchForm::AfterEditOnDblClick() { MaskEditSkipMaskChars(m_ui.AfterEdit); }
void TSearchForm::AfterEditOnMouseUp() { MaskEditSkipMaskChars(m_ui.AfterEdit); }
void TSearchForm::BeforeEditOnEnter() { MaskEditOnEnter(m_ui.BeforeEdit); }
void TSearchForm::BeforeEditOnExit() { MaskEditOnExit(m_ui.BeforeEdit); }
void TSearchForm::BeforeEditOnKeyPress(QChar& Key) { MaskEditOnKeyPress(m_ui.BeforeEdit, Key); }
void TSearchForm::BeforeEditOnScan(int& KeyCode) { MaskEditOnScan(m_ui.BeforeEdit, KeyCode); }
void TSearchForm::BeforeEditOnClick() { MaskEditSkipMaskChars(m_ui.BeforeEdit); }
void TSearchForm::BeforeEditOnDblClick() { MaskEditSkipMaskChars(m_ui.BeforeEdit); }
void TSearchForm::BeforeEditOnMouseUp() { MaskEditSkipMaskChars(m_ui.BeforeEdit); }

// --- The Qt side ---

void TSearchForm::connectDateFields() {
    for (QLineEdit* field : {m_ui.AfterEdit, m_ui.BeforeEdit}) {
        field->installEventFilter(this);
        // Nothing enters the field but typed digits and blanks: no drop, no
        // paste from a context menu, no input-method composition.
        field->setAcceptDrops(false);
        field->setDragEnabled(false);
        field->setContextMenuPolicy(Qt::PreventContextMenu);
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.AfterEdit) return dateFieldEvent(m_ui.AfterEdit, event);
    if (watched == m_ui.BeforeEdit) return dateFieldEvent(m_ui.BeforeEdit, event);
    return QMainWindow::eventFilter(watched, event);
}

// Focus and mouse events go to the line edit first (it places the caret,
// selects on Tab), then to the handler, which has the last word.
bool TSearchForm::dateFieldEvent(QLineEdit* field, QEvent* event) {
    const bool after = field == m_ui.AfterEdit;
    QObject* const lineEdit = field;  // its event(): the line edit's own handling
    switch (event->type()) {
        case QEvent::FocusIn: {
            lineEdit->event(event);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (!isPassingFocusChange(reason) || field->text().isEmpty())
                after ? AfterEditOnEnter() : BeforeEditOnEnter();
            return true;
        }
        case QEvent::FocusOut: {
            lineEdit->event(event);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (!isPassingFocusChange(reason)) after ? AfterEditOnExit() : BeforeEditOnExit();
            return true;
        }
        case QEvent::KeyPress:
            return dateFieldKey(field, static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // The middle button would paste the selection clipboard.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
                event->accept();
            else
                lineEdit->event(event);
            if (event->type() == QEvent::MouseButtonPress)
                after ? AfterEditOnClick() : BeforeEditOnClick();
            else if (event->type() == QEvent::MouseButtonDblClick)
                after ? AfterEditOnDblClick() : BeforeEditOnDblClick();
            else
                after ? AfterEditOnMouseUp() : BeforeEditOnMouseUp();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            event->ignore();
            return true;
        default:
            return false;
    }
}

// Splits a key the way the fields' handlers expect it: a printable character
// typed without Ctrl or Meta (and not Shift+Space) is a character key;
// everything else is a key code.
bool TSearchForm::dateFieldKey(QLineEdit* field, QKeyEvent* event) {
    const bool after = field == m_ui.AfterEdit;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    const bool characterKey = event->key() < Qt::Key_Escape && text.size() == 1 &&
                              text[0] >= u' ' && text[0] != u'\x7f' &&
                              !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)) &&
                              !(event->key() == Qt::Key_Space && (modifiers & Qt::ShiftModifier));
    event->accept();

    if (characterKey) {
        QChar Key = text[0];
        after ? AfterEditOnKeyPress(Key) : BeforeEditOnKeyPress(Key);
        if (!Key.isNull()) {
            // Overwrite typing: the character replaces the one at the caret.
            // After the last character the length limit refuses it.
            const int s = caretOf(field);
            if (s < field->text().size()) field->setSelection(s, 1);
            field->insert(QString(Key));
        }
    } else {
        const Qt::Key key = event->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier
                                ? Qt::Key_Backtab
                                : static_cast<Qt::Key>(event->key());
        int KeyCode = QKeyCombination(modifiers, key).toCombined();
        after ? AfterEditOnScan(KeyCode) : BeforeEditOnScan(KeyCode);
        if (KeyCode == KeyTab || KeyCode == KeyShiftTab) {
            runPostedArrows();
            return false;  // QWidget moves the focus on
        }
        if (KeyCode == KeyLeft || KeyCode == KeyRight) moveCaretOneStep(field, KeyCode);
    }
    runPostedArrows();
    return true;
}

// A posted arrow acts after the key that posted it: dateFieldKey runs it
// right after the key's own effect. One posted from anywhere else runs from
// the event loop.
void TSearchForm::postArrow(QLineEdit* field, int key) {
    m_postedArrows.emplace_back(field, key);
    QMetaObject::invokeMethod(
        this, [this] { runPostedArrows(); }, Qt::QueuedConnection);
}

void TSearchForm::runPostedArrows() {
    while (!m_postedArrows.empty()) {
        const auto [field, key] = m_postedArrows.front();
        m_postedArrows.pop_front();
        sendArrow(field, key);
    }
}

// An arrow fed to the field: it passes through the field's scan handler like
// a typed one and, if not swallowed, moves the caret one step.
void TSearchForm::sendArrow(QLineEdit* field, int key) {
    int KeyCode = key;
    field == m_ui.AfterEdit ? AfterEditOnScan(KeyCode) : BeforeEditOnScan(KeyCode);
    if (KeyCode == KeyLeft || KeyCode == KeyRight) moveCaretOneStep(field, KeyCode);
}
