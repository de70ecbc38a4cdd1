#include "DocumentPrintedRows.h"

DocumentPrintedRows::DocumentPrintedRows(QTextDocument* document, int lines)
    : m_document(document), m_lines(lines) {}

// Asked for one after the other, a line is the next block: finding a block
// by its number each time would cost a search of the document's tree.
PrintedRow DocumentPrintedRows::row(int index) {
    if (!m_document || index < 0 || index >= m_lines) return {};
    if (m_blockNumber >= 0 && index == m_blockNumber + 1 && m_block.isValid())
        m_block = m_block.next();
    else if (index != m_blockNumber || !m_block.isValid())
        m_block = m_document->findBlockByNumber(index);
    m_blockNumber = index;
    if (!m_block.isValid()) return {};
    return {m_block.text(), {}};
}
