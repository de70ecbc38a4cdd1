#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

/// The line under the progress line: the last search's summary, empty while
/// a search runs. While a Copy All is being made it says so instead, once
/// the copy has taken a moment (a short one would only flicker), and the
/// summary comes back when the copy ends or is dropped.
class SummaryLabel : public QObject {
    Q_OBJECT
public:
    explicit SummaryLabel(QLabel* label);

    void setSummary(const QString& text);
    /// The last search's summary, whatever the line shows meanwhile.
    const QString& summary() const { return m_summary; }
    /// A Copy All of `rows` lines has begun.
    void copyBegun(int rows);
    /// It ended: copied, or dropped for a later request.
    void copyEnded();

    static inline constexpr int NoticeDelayMs = 200;

private:
    void show();

    QLabel* m_label;
    QString m_summary;
    QString m_notice;  // shown while not empty
    QTimer m_delay;
};
