#pragma once

class QAccessibleInterface;
class QObject;
class QString;

/// Gives an editable combo box that has an accessible name that name, and its
/// typed text as its value. Qt's own interface on Linux names a combo box by
/// its text, so a screen reader would read a path where the field's name
/// belongs. A factory for QAccessible.
QAccessibleInterface* fieldAccessibility(const QString& className, QObject* object);

/// Installs fieldAccessibility, once per process. Qt keeps the interface it
/// made first for a widget, and it makes one as soon as a widget announces a
/// change (its text set, its name given), which setting up the form does: the
/// factory must be in place before the fields are made.
void installFieldAccessibility();
