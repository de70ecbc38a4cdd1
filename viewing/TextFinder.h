#pragma once

#include <QString>
#include <utility>
#include <vector>

class QTextDocument;

/// Finds the first line of the editor's text that holds a text (letter case
/// significant, an exact substring), going through the lines in order in as
/// many steps as it is given: a text that is still coming in is looked
/// through as far as it has come, and the next step goes on from there. A
/// line that the loading broke for its length (TextFileLoader::
/// continuesLine()) is looked through whole, and the line found is the piece
/// of it where the text begins, as the status line counts lines.
class TextFinder {
public:
    /// `text` must not be empty; the looking begins at line `from`.
    explicit TextFinder(QString text, int from = 0);

    const QString& text() const { return m_text; }

    /// Looks on through the lines (blocks) of `document` before line `end`:
    /// the line where the text first begins, or -1 when no line before `end`
    /// holds it.
    int findBefore(const QTextDocument& document, int end);

private:
    QString m_text;
    int m_next = 0;  // the first line not yet looked through
    // The end of the line looked through so far, which a piece that goes on
    // it continues: its last L - 1 characters, and where each piece of the
    // line in it begins, with the piece's line.
    QString m_carry;
    std::vector<std::pair<qsizetype, int>> m_carryPieces;
};
