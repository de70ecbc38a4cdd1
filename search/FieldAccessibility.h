#pragma once

class QAccessibleInterface;
class QObject;
class QString;

/// Gives an editable combo box that has an accessible name that name, and its
/// typed text as its value. Qt's own interface on Linux names a combo box by
/// its text, so a screen reader would read a path where the field's name
/// belongs. Installed once, as a factory for QAccessible.
QAccessibleInterface* fieldAccessibility(const QString& className, QObject* object);
