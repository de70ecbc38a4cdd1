#pragma once

#include <QDialog>

#include "ui_PickEditorDialog.h"

class QFileDialog;

/// The editor-selection dialog: the internal editor, or an external program
/// by name. Made once at start-up; its controls keep what the user left in
/// them from one opening to the next, Cancel included. The search window runs
/// it modally and reads the choice after OK.
class TPickEditorDialog : public QDialog {
    Q_OBJECT
public:
    /// `useInternalEditor`: the search window's choice, which the dialog shows first.
    explicit TPickEditorDialog(bool useInternalEditor, QWidget* parent = nullptr);
    ~TPickEditorDialog() override;

    Ui::PickEditorDialog& form() { return m_ui; }
    /// "Use internal editor" is ticked.
    bool internalEditorChosen() const;
    /// The name field's text, as typed: a name of blanks is a name.
    QString editorName() const;
    /// Puts `name` in the name field, as a program to choose; the choice
    /// itself stays as it is.
    void offerEditorName(const QString& name);

public slots:
    void InternalEdCheckBoxOnClick();
    void BrowseBitBtnOnClick();
    void OkBitBtnOnClick();
    void CancelBitBtnOnClick();

private:
    void PickEditorDialogOnCreate(bool UseInternalEditor);
    void setExternalControlsEnabled(bool enabled);

    Ui::PickEditorDialog m_ui;
    // Made on the first Browse: a file dialog watches directories from its creation.
    QFileDialog* OpenDialog = nullptr;
};
