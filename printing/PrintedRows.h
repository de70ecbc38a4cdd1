#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

/// One line to print: its text, wrapped to the page, and the texts of the
/// columns right of it (none for most), each on the line's first row.
struct PrintedRow {
    QString text;
    QStringList columns;
};

/// The lines a print takes, asked for by number, mostly one after the other
/// and twice over (once to count the pages, once to print them).
class PrintedRows {
public:
    virtual ~PrintedRows() = default;
    /// Lines to print; fixed for the print.
    virtual int count() const = 0;
    /// Columns right of each line's text (0 to 2).
    virtual int columnCount() const { return 0; }
    /// How a column's values stand in its width.
    virtual Qt::Alignment columnAlignment(int /*column*/) const { return Qt::AlignRight; }
    virtual PrintedRow row(int index) = 0;
};
