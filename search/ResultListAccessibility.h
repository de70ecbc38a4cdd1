#pragma once

class QAccessibleInterface;
class QObject;
class QString;

/// Makes the result list readable by screen readers: the list, and each
/// line as a list item with its text, the selected one marked so.
/// Installed once, as a factory for QAccessible.
QAccessibleInterface* resultListAccessibility(const QString& className, QObject* object);
