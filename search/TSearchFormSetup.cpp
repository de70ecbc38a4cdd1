// The parts of the search window that its form file cannot hold: the
// fixed-pitch font of the date fields, the limits of the two combo-box
// fields, the names screen readers give the fields' line edits, the growth
// with larger fonts, the docking of the three bands, the fixed window size
// and the window's place on the screen.

#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QScreen>
#include <QValidator>
#include <algorithm>

#include "FormScale.h"
#include "SearchFormLayout.h"
#include "TSearchForm.h"

namespace {

constexpr QSize ClientSize(584, 411);
// The frame's lower-left corner, counted from the screen's lower-left corner.
constexpr QPoint FrameFromLowerLeft(344, 165);
// The File field holds a path: the system's limit counts bytes.
constexpr int FileFieldMaxBytes = 4096;
constexpr int TextFieldMaxChars = 255;
constexpr int DateFieldPointSize = 10;

// Refuses an edit that would make the text longer in the file-name encoding
// than the field's maxLength in bytes; maxLength alone counts characters.
class EncodedLengthValidator : public QValidator {
public:
    explicit EncodedLengthValidator(QLineEdit* field) : QValidator(field), m_field(field) {}
    State validate(QString& input, int&) const override {
        return QFile::encodeName(input).size() <= m_field->maxLength() ? Acceptable : Invalid;
    }

private:
    QLineEdit* m_field;
};

}  // namespace

void TSearchForm::finishForm() {
    QFont dateFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    dateFont.setPointSize(DateFieldPointSize);
    m_ui.AfterEdit->setFont(dateFont);
    m_ui.BeforeEdit->setFont(dateFont);

    QLineEdit* fileField = m_ui.FileComboBox->lineEdit();
    fileField->setMaxLength(FileFieldMaxBytes);  // no character is shorter than a byte
    fileField->setValidator(new EncodedLengthValidator(fileField));
    m_ui.TextComboBox->lineEdit()->setMaxLength(TextFieldMaxChars);
    // Screen readers name the two fields by their labels (the factory that
    // does so is installed before the form is built); the line edit inside
    // each is where they land.
    for (QComboBox* field : {m_ui.FileComboBox, m_ui.TextComboBox})
        field->lineEdit()->setAccessibleName(field->accessibleName());
    // An editable combo box completes what is typed from its list, in the
    // field and regardless of letter case; the search takes the field's
    // text as typed, so the lists only offer their entries.
    for (QComboBox* field : {m_ui.FileComboBox, m_ui.TextComboBox}) field->setCompleter(nullptr);

    // The form's geometry is laid out for 9 pt fonts; larger fonts grow it all,
    // but never beyond the screen's available area: there the scale shrinks
    // to fit, and every font shrinks with it, so that no text is cut. The
    // menu bar grows by at most the scale (its margins stay), so the whole
    // window fits.
    qreal scale = formScale(this);
    if (const QScreen* where = screen()) {
        const QSize formWindow(ClientSize.width(),
                               ClientSize.height() + m_ui.MainMenu1->sizeHint().height());
        scale = scaleToFit(scale, formWindow, where->availableGeometry().size());
    }
    fitPassedOnFont(this, scale);
    scaleControls(m_ui.ClientArea, scale);
    scaleOwnFont(m_ui.MainMenu1, scale);
    for (QMenu* menu : m_ui.MainMenu1->findChildren<QMenu*>()) scaleOwnFont(menu, scale);
    const QSize clientSize = ClientSize * scale;
    // The progress line's text changes all through a run. At a fixed size a
    // new text repaints the line alone; otherwise each one asked for a new
    // layout, which repainted the whole window.
    for (QLabel* line : {static_cast<QLabel*>(m_ui.DirLabel), m_ui.ResultLabel})
        line->setFixedSize(line->size());

    auto* bands = new SearchFormLayout(m_ui.ClientArea, clientSize);
    bands->addWidget(m_ui.Panel2, SearchFormLayout::Anchor::Top);
    bands->addWidget(m_ui.ListBox, SearchFormLayout::Anchor::LowerLeft);
    bands->addWidget(m_ui.Panel1, SearchFormLayout::Anchor::Bottom);

    // A dialog-like window: the client area stays at its size under a menu
    // bar of whatever height the style gives it. A window that cannot grow
    // offers no maximize button; the bands still dock if a window manager
    // sizes it anyway.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    placeOnScreen();
}

// Typing stops at the limit; a longer path from the command line is put in
// whole (cut, it would name another place), and edits may then take the
// field up to that path's length. A character is never shorter than a byte,
// so the limit in bytes holds the text's characters too.
void TSearchForm::setFileField(const std::string& bytes) {
    m_fileFieldBytes = bytes;
    m_fileFieldShown = QFile::decodeName(QByteArray::fromStdString(bytes));
    m_ui.FileComboBox->lineEdit()->setMaxLength(
        std::max(FileFieldMaxBytes, static_cast<int>(bytes.size())));
    m_ui.FileComboBox->setEditText(m_fileFieldShown);
}

void TSearchForm::placeOnScreen() {
    ensurePolished();
    layout()->activate();
    const QScreen* where = screen();
    if (!where) return;
    // Before the window is first shown the system knows no frame around it;
    // the window's own size stands in for the frame's.
    move(framePosition(where->geometry(), where->availableGeometry(), frameGeometry().size(),
                       FrameFromLowerLeft));
}
