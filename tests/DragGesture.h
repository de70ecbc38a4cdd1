#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

/// A left press at `from` on `widget`, the pointer moved on by `by` with the
/// button held, then the button released there.
inline void pressMoveRelease(QWidget* widget, QPoint from, QPoint by) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // QTest::mouseMove carries no held button.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), widget->mapToGlobal(from + by),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
}
