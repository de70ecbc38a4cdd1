#pragma once

class QAccessibleInterface;
class QObject;
class QString;
class ResultListBox;

/// Makes the result list readable by screen readers: the list, and each
/// line as a list item named by its text, the selected one marked so. The
/// date and size columns, where shown, are the item's description and each
/// a child of its own, so that no file name can pass for them; they are
/// fetched for every row while a reader is active (ResultColumns), and
/// announced as they come for a row read before. Installed once, as a
/// factory for QAccessible.
QAccessibleInterface* resultListAccessibility(const QString& className, QObject* object);

/// The columns of `row` came: a reader that has asked for the row is told.
void announceColumns(ResultListBox* list, int row);
