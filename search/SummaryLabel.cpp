/*
 * Switches one label between two stored texts, the summary and a copy notice; show() picks the
 * notice only when it is set and its timer has run out.
 */
#include "SummaryLabel.h"

#include <QLabel>

SummaryLabel::SummaryLabel(QLabel* label) : QObject(label), m_label(label) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(NoticeDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &SummaryLabel::show);
}

void SummaryLabel::setSummary(const QString& text) {
    m_summary = text;
    show();
}

void SummaryLabel::copyBegun(int rows) {
    m_notice = QStringLiteral("Copying %1 lines...").arg(rows);
    // Starting a running timer restarts it, so a new copy waits the full delay.
    m_delay.start();
}

void SummaryLabel::copyEnded() {
    m_delay.stop();
    if (m_notice.isEmpty()) return;
    m_notice.clear();
    show();
}

// The notice is shown once its delay has passed: before, the timer runs.
void SummaryLabel::show() {
    m_label->setText(!m_notice.isEmpty() && !m_delay.isActive() ? m_notice : m_summary);
}
