#pragma once

#include <QLabel>

/// The progress line: a label whose text names the entry being looked at, a
/// path of any length. A label lays out all of its text to paint it, and in a
/// deep tree each path is hundreds of kilobytes long; this one lays out only
/// the beginning that reaches past its edge. Its text, and so what screen
/// readers are told, stays whole.
class ProgressLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype paintedLength(const QString& text, int room) const;
};
