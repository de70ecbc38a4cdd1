#pragma once

#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include "PrintedRows.h"

/// The lines of a text document as they are when the print begins: lines that
/// come in later are not printed. A document that goes meanwhile leaves
/// empty lines.
class DocumentPrintedRows : public PrintedRows {
public:
    /// `lines`: how many of the document's lines to print.
    DocumentPrintedRows(QTextDocument* document, int lines);

    int count() const override { return m_lines; }
    PrintedRow row(int index) override;

private:
    QPointer<QTextDocument> m_document;
    int m_lines;
    QTextBlock m_block;  // the last line asked for
    int m_blockNumber = -1;
};
