#include "BlockLayoutsAhead.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

namespace {

constexpr qint64 SliceNs = 10'000'000;
constexpr int LinesBetweenLooks = 1024;  // at the clock

}  // namespace

BlockLayoutsAhead::BlockLayoutsAhead(QTextDocument* document, QObject* parent)
    : QObject(parent), m_document(document) {
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &BlockLayoutsAhead::slice);
}

void BlockLayoutsAhead::start() {
    if (m_next < m_document->blockCount()) m_slices.start();
}

void BlockLayoutsAhead::stop() { m_slices.stop(); }

void BlockLayoutsAhead::slice() {
    QElapsedTimer clock;
    clock.start();
    // Lines edited meanwhile may shift the count by a few: those the control
    // makes itself, at little cost.
    QTextBlock block = m_document->findBlockByNumber(m_next);
    for (int i = 1; block.isValid(); block = block.next(), ++i) {
        block.layout();  // made where it is missing
        ++m_next;
        if (i % LinesBetweenLooks == 0 && clock.nsecsElapsed() >= SliceNs) return;
    }
    m_slices.stop();
}
