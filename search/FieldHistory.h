#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

/// The drop-down list of a search field as the texts of the searches: the
/// latest at the top, each text once (an equal one moves to the top), at
/// most MaxEntries. What the INI file kept of earlier runs comes first.
namespace fieldhistory {

inline constexpr int MaxEntries = 20;

/// Puts `text` at the top of `field`'s list; an empty text is not added.
/// The field's text stays as it is.
void add(QComboBox* field, const QString& text);

/// `field`'s list becomes `texts` (newest first); the field's text stays.
void replace(QComboBox* field, const QStringList& texts);

}  // namespace fieldhistory
