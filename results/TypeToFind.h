#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

/// Type to find in the result list, as a list of the toolkit finds: keys
/// typed within the desktop's keyboard-input interval of the one before
/// extend the text, a later key starts a new one. The text is looked for at
/// the start of each line's file name (the part after the last "/"), letter
/// case ignored, from the selected line on, wrapping at the end. A new text
/// starts with the line after the selected one, and so does a text of one
/// key typed again and again ("aaa"), which steps through the names that
/// begin with it.
class TypeToFind {
public:
    /// A line's file name.
    using NameOf = std::function<QString(int row)>;

    /// The row to select after `key` was typed with `current` selected (-1:
    /// none) among `rows` lines; -1 when no name begins with the text.
    int find(const QString& key, int current, int rows, const NameOf& nameOf);

private:
    QString m_typed;
    QElapsedTimer m_lastKey;
};
