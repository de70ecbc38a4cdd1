#pragma once

#include <QDialog>

#include "SearchLimits.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

/// The Limits window: folders the search does not enter, and the sizes a
/// file must have. A size field is checked when it is left, as the date
/// fields are: a bad entry takes the focus back, and OK takes none.
class LimitsDialog : public QDialog {
    Q_OBJECT
public:
    explicit LimitsDialog(QWidget* parent = nullptr);

    void setLimits(const SearchLimits& limits);
    /// What the window shows; valid once it was accepted.
    SearchLimits limits() const;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addFolder(const QString& name);
    void addTypedFolder();
    void addCommonFolders();
    void removeFolder();
    /// The first field holding a bad entry, or none.
    QLineEdit* badField() const;
    bool fieldBad(const QLineEdit* field) const;
    void returnFocus(QLineEdit* field);

    QListWidget* m_folders;
    QLineEdit* m_folderEdit;
    QPushButton* m_remove;
    QLineEdit* m_atLeast;
    QComboBox* m_atLeastUnit;
    QLineEdit* m_atMost;
    QComboBox* m_atMostUnit;
    QLineEdit* m_restoringFocus = nullptr;
};
