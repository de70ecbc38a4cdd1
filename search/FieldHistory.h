#pragma once

#include <QString>

class QComboBox;

/// The drop-down list of a search field as the texts of this session's
/// searches: the latest at the top, each text once (an equal one moves to
/// the top), at most MaxEntries. The list is not kept beyond the session.
namespace fieldhistory {

inline constexpr int MaxEntries = 20;

/// Puts `text` at the top of `field`'s list; an empty text is not added.
/// The field's text stays as it is.
void add(QComboBox* field, const QString& text);

}  // namespace fieldhistory
