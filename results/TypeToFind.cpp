/*
 * Keeps the typed text and the time of the last key between calls, and looks at each row at most
 * once per key.
 */
#include "TypeToFind.h"

#include <QApplication>

int TypeToFind::find(const QString& key, int current, int rows, const NameOf& nameOf) {
    const bool extends =
        m_lastKey.isValid() && m_lastKey.elapsed() <= QApplication::keyboardInputInterval();
    m_lastKey.start();
    m_typed = extends ? m_typed + key : key;
    if (rows <= 0) return -1;
    // "aaa" steps through the names that begin with "a".
    const bool oneKeyAgain = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size();
    const QString wanted = oneKeyAgain ? QString(m_typed.front()) : m_typed;
    int start = current < 0 ? 0 : current;
    // With row 4 of 5 selected, a new text starts at row 0; an extended one starts at row 4, which
    // may still match.
    if (current >= 0 && (!extends || oneKeyAgain)) start = (current + 1) % rows;
    for (int step = 0; step < rows; ++step) {
        const int row = (start + step) % rows;
        if (nameOf(row).startsWith(wanted, Qt::CaseInsensitive)) return row;
    }
    return -1;
}
