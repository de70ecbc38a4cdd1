#pragma once

#include <QDialog>

#include "ui_AboutDialog.h"

/// The About dialog: the torch, the program's name and version, what it
/// does and its copyright line. Shown without waiting; several may be open.
class TAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDialog(QWidget* parent = nullptr);

public slots:
    void AboutDialogOnCreate();
    void OkButtonOnClick();

private:
    Ui::AboutDialog m_ui;
};
