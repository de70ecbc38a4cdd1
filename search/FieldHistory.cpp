#include "FieldHistory.h"

#include <QComboBox>

void fieldhistory::add(QComboBox* field, const QString& text) {
    if (text.isEmpty()) return;
    // Changing the list moves the current item, and with it the field's
    // text: the text is put back.
    const QString shown = field->currentText();
    for (int i = field->count() - 1; i >= 0; --i)
        if (field->itemText(i) == text) field->removeItem(i);
    field->insertItem(0, text);
    while (field->count() > MaxEntries) field->removeItem(field->count() - 1);
    field->setCurrentIndex(field->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    field->setEditText(shown);
}

void fieldhistory::replace(QComboBox* field, const QStringList& texts) {
    const QString shown = field->currentText();
    field->clear();
    field->addItems(texts.mid(0, MaxEntries));
    field->setCurrentIndex(field->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    field->setEditText(shown);
}
