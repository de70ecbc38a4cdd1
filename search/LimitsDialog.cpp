/*
 * Builds a dialog for editing a list of folder names to skip and a lower and upper file size, and
 * converts its widgets to a SearchLimits and back. The widgets hold the state between setLimits
 * and limits(). Size entries are checked singly as they lose the focus, through eventFilter, and
 * together in accept, which keeps the dialog open while badField finds something. Both ways end in
 * returnFocus, and m_restoringFocus marks a return still under way.
 */
#include "LimitsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace {

// The order of the items is a rule: setLimits uses a Unit as the index, and limits() and fieldBad
// cast the index back, so each item must stand at its enumerator's value.
QComboBox* unitBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const SearchLimits::Unit unit :
         {SearchLimits::Bytes, SearchLimits::KiB, SearchLimits::MiB, SearchLimits::GiB})
        box->addItem(SearchLimits::unitName(unit));
    return box;
}

QLineEdit* sizeField(QWidget* parent, const QString& name, const QString& accessible) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(accessible);
    field->setPlaceholderText(QStringLiteral("no limit"));
    return field;
}

}  // namespace

LimitsDialog::LimitsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(QStringLiteral("Limits"));

    auto* folders = new QGroupBox(QStringLiteral("Skip folders"), this);
    m_folders = new QListWidget(folders);
    m_folders->setObjectName(QStringLiteral("SkipFoldersList"));
    m_folderEdit = new QLineEdit(folders);
    m_folderEdit->setObjectName(QStringLiteral("SkipFolderEdit"));
    m_folderEdit->setAccessibleName(QStringLiteral("Folder name or pattern"));
    auto* add = new QPushButton(QStringLiteral("&Add"), folders);
    add->setObjectName(QStringLiteral("AddSkipFolderButton"));
    add->setAutoDefault(false);
    m_remove = new QPushButton(QStringLiteral("&Remove"), folders);
    m_remove->setObjectName(QStringLiteral("RemoveSkipFolderButton"));
    m_remove->setAutoDefault(false);
    m_remove->setEnabled(false);
    auto* common = new QPushButton(QStringLiteral("Skip .&git and node_modules"), folders);
    common->setObjectName(QStringLiteral("CommonSkipFoldersButton"));
    common->setAutoDefault(false);
    auto* entry = new QHBoxLayout;
    entry->addWidget(m_folderEdit, 1);
    entry->addWidget(add);
    entry->addWidget(m_remove);
    auto* folderLayout = new QVBoxLayout(folders);
    folderLayout->addWidget(new QLabel(
        QStringLiteral("A folder whose own name is or matches one of these is not entered."),
        folders));
    folderLayout->addWidget(m_folders);
    folderLayout->addLayout(entry);
    folderLayout->addWidget(common, 0, Qt::AlignLeft);

    auto* sizes = new QGroupBox(QStringLiteral("File size"), this);
    m_atLeast = sizeField(sizes, QStringLiteral("MinSizeEdit"), QStringLiteral("At least"));
    m_atLeastUnit = unitBox(sizes, QStringLiteral("MinSizeUnit"));
    m_atMost = sizeField(sizes, QStringLiteral("MaxSizeEdit"), QStringLiteral("At most"));
    m_atMostUnit = unitBox(sizes, QStringLiteral("MaxSizeUnit"));
    auto* sizeLayout = new QFormLayout(sizes);
    for (auto [label, field, unit] :
         {std::tuple{QStringLiteral("At &least:"), m_atLeast, m_atLeastUnit},
          std::tuple{QStringLiteral("At &most:"), m_atMost, m_atMostUnit}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(unit);
        auto* text = new QLabel(label, sizes);
        // The row is a layout, not a widget, so the label has to be told which field its mnemonic
        // leads to.
        text->setBuddy(field);
        sizeLayout->addRow(text, row);
        // Only these two line edits may have the filter: eventFilter casts what it watches to
        // QLineEdit unchecked, and fieldBad pairs every field but m_atLeast with the upper limit's
        // unit.
        field->installEventFilter(this);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folders);
    layout->addWidget(sizes);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &LimitsDialog::addTypedFolder);
    connect(m_folderEdit, &QLineEdit::returnPressed, this, &LimitsDialog::addTypedFolder);
    connect(m_remove, &QPushButton::clicked, this, &LimitsDialog::removeFolder);
    connect(common, &QPushButton::clicked, this, &LimitsDialog::addCommonFolders);
    connect(m_folders, &QListWidget::currentRowChanged, this,
            [this](int row) { m_remove->setEnabled(row >= 0); });
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
}

// Replaces all that the dialog shows; names go through addFolder, so duplicates in skipDirs appear
// once.
void LimitsDialog::setLimits(const SearchLimits& limits) {
    m_folders->clear();
    for (const std::string& name : limits.skipDirs) addFolder(QString::fromStdString(name));
    m_folderEdit->clear();
    m_atLeast->setText(limits.atLeast.number);
    m_atLeastUnit->setCurrentIndex(limits.atLeast.unit);
    m_atMost->setText(limits.atMost.number);
    m_atMostUnit->setCurrentIndex(limits.atMost.unit);
    // A mark left from an earlier use would keep eventFilter from checking either field.
    m_restoringFocus = nullptr;
}

// Reads the widgets without judging them, which is why badField can call it before acceptance.
// Sizes are trimmed as in fieldBad; a name typed but not yet added is left out.
SearchLimits LimitsDialog::limits() const {
    SearchLimits limits;
    for (int i = 0; i < m_folders->count(); ++i)
        limits.skipDirs.push_back(m_folders->item(i)->text().toStdString());
    limits.atLeast = {m_atLeast->text().trimmed(),
                      static_cast<SearchLimits::Unit>(m_atLeastUnit->currentIndex())};
    limits.atMost = {m_atMost->text().trimmed(),
                     static_cast<SearchLimits::Unit>(m_atMostUnit->currentIndex())};
    return limits;
}

// Keeps the list free of duplicates, comparing whole names by case: a second "build" is dropped,
// "Build" beside it is kept.
void LimitsDialog::addFolder(const QString& name) {
    if (m_folders->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        m_folders->addItem(name);
}

// A name with a '/' names no folder's own name: the entry stays to be mended.
void LimitsDialog::addTypedFolder() {
    // Not trimmed, unlike the sizes: a blank is part of the name.
    const QString name = m_folderEdit->text();
    if (!folderPatternUsable(name)) {
        m_folderEdit->setFocus(Qt::OtherFocusReason);
        m_folderEdit->selectAll();
        return;
    }
    addFolder(name);
    m_folderEdit->clear();
}

void LimitsDialog::addCommonFolders() {
    addFolder(QStringLiteral(".git"));
    addFolder(QStringLiteral("node_modules"));
}

// takeItem hands the item over to the caller, so it must be deleted here. Without a current row it
// returns null, and deleting that does nothing.
void LimitsDialog::removeFolder() { delete m_folders->takeItem(m_folders->currentRow()); }

bool LimitsDialog::fieldBad(const QLineEdit* field) const {
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return false;
    const QComboBox* unit = field == m_atLeast ? m_atLeastUnit : m_atMostUnit;
    return sizeInBytes(text, static_cast<SearchLimits::Unit>(unit->currentIndex())) < 0;
}

// Each field alone, then the two together: at least above at most would
// find nothing, which is never what was meant.
QLineEdit* LimitsDialog::badField() const {
    for (QLineEdit* field : {m_atLeast, m_atMost})
        if (fieldBad(field)) return field;
    const SearchLimits set = limits();
    const std::int64_t least = set.atLeast.bytes(), most = set.atMost.bytes();
    // A negative size takes no part. With at least 2 MiB and at most 1 MiB the upper field is
    // reported; equal limits pass.
    if (least >= 0 && most >= 0 && least > most) return m_atMost;
    return nullptr;
}

void LimitsDialog::accept() {
    if (QLineEdit* bad = badField()) {
        returnFocus(bad);
        return;
    }
    QDialog::accept();
}

void LimitsDialog::returnFocus(QLineEdit* field) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    // Cleared only after setFocus, which sends the other field its FocusOut at once: eventFilter
    // must still see the mark then. accept may bring back a different field than the marked one,
    // whose queued return is still to come, so that mark stays.
    if (m_restoringFocus == field) m_restoringFocus = nullptr;
}

// Leaving a size field checks it. The focus comes back once the change in
// progress is done; while it comes back to one field, the other is not
// checked, so that two bad fields do not toss it to and fro. Another window
// or a menu taking the focus a while is no leaving.
bool LimitsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* field = static_cast<QLineEdit*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool passing = reason == Qt::ActiveWindowFocusReason ||
                             reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
        if (!passing && m_restoringFocus == nullptr && fieldBad(field)) {
            // Say both entries are bad and Tab goes from the lower limit to the upper: the lower
            // is marked, its queued return takes the focus from the upper, and that FocusOut finds
            // the mark and checks nothing.
            m_restoringFocus = field;
            QMetaObject::invokeMethod(
                this, [this, field] { returnFocus(field); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}
