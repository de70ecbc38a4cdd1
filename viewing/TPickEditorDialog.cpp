/*
 * Lets the user tick an internal editor or name an external program, typed or picked through a
 * file dialog. The constructor builds the form, centres it, connects the buttons and sets the
 * first choice; after that the tick box decides whether the external controls can be used. The
 * choice lives in the widgets alone, so the getters read whatever they show at that moment,
 * whether the dialog was confirmed or not.
 */
#include "TPickEditorDialog.h"

#include <QFileDialog>
#include <QScreen>
#include <QStyle>

TPickEditorDialog::TPickEditorDialog(bool useInternalEditor, QWidget* parent) : QDialog(parent) {
    m_ui.setupUi(this);
    // A dialog border with the system menu alone among the frame's buttons;
    // its size is fixed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    m_ui.OkBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ui.CancelBitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // On a screen whose free area is 1920 by 1040 from (0, 0), a 400 by 200 dialog gets its top
    // left corner near (760, 420).
    if (const QScreen* where = screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }

    connect(m_ui.InternalEdCheckBox, &QCheckBox::clicked, this,
            &TPickEditorDialog::InternalEdCheckBoxOnClick);
    connect(m_ui.BrowseBitBtn, &QPushButton::clicked, this,
            &TPickEditorDialog::BrowseBitBtnOnClick);
    connect(m_ui.OkBitBtn, &QPushButton::clicked, this, &TPickEditorDialog::OkBitBtnOnClick);
    connect(m_ui.CancelBitBtn, &QPushButton::clicked, this,
            &TPickEditorDialog::CancelBitBtnOnClick);
    PickEditorDialogOnCreate(useInternalEditor);
}

TPickEditorDialog::~TPickEditorDialog() = default;

void TPickEditorDialog::PickEditorDialogOnCreate(bool UseInternalEditor) {
    m_ui.InternalEdCheckBox->setChecked(UseInternalEditor);
    // setChecked() does not emit clicked(), so the slot does not run here and the external
    // controls must be set to match.
    setExternalControlsEnabled(!UseInternalEditor);
}

bool TPickEditorDialog::internalEditorChosen() const {
    return m_ui.InternalEdCheckBox->isChecked();
}

// Disabling the field keeps its text, so this can return a name while the internal editor is
// ticked; internalEditorChosen() tells which counts.
QString TPickEditorDialog::editorName() const { return m_ui.EditBox->text(); }

void TPickEditorDialog::offerEditorName(const QString& name) { m_ui.EditBox->setText(name); }

void TPickEditorDialog::InternalEdCheckBoxOnClick() {
    setExternalControlsEnabled(!m_ui.InternalEdCheckBox->isChecked());
}

void TPickEditorDialog::setExternalControlsEnabled(bool enabled) {
    m_ui.ExternalEdGroupBox->setEnabled(enabled);
    m_ui.EditBox->setEnabled(enabled);
    m_ui.BrowseBitBtn->setEnabled(enabled);
}

void TPickEditorDialog::BrowseBitBtnOnClick() {
    if (!OpenDialog) {
        OpenDialog = new QFileDialog(this, QStringLiteral("Select editor"));
        OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
        // The toolkit's own dialog: the desktop's would not take the OK text.
        OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog->setFileMode(QFileDialog::ExistingFile);
        OpenDialog->setLabelText(QFileDialog::Accept, QStringLiteral("&Ok"));
    }
    // exec() blocks until the file dialog closes; a cancel leaves the name as it was.
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog->selectedFiles();
    if (!chosen.isEmpty()) m_ui.EditBox->setText(chosen.first());
}

// The buttons' results: OK confirms, Cancel (like Escape or the window's
// close) does not.
void TPickEditorDialog::OkBitBtnOnClick() { accept(); }

void TPickEditorDialog::CancelBitBtnOnClick() { reject(); }
