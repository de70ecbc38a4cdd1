/*
 * Works out how far to enlarge the form and applies it: formScale() gives the ratio the font asks
 * for, scaleToFit() caps it by the screen, and the remaining functions grow geometry and fonts or
 * shrink the window's font to the capped ratio. Ratios of 1 or less change no geometry.
 */
#include "FormScale.h"

#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal DesignFontPixels = 12.0;  // 9 pt at 96 dpi

int scaled(int value, qreal scale) { return static_cast<int>(std::lround(value * scale)); }

// Panels and group boxes hold controls placed by the form; the insides of
// combo boxes and lists are laid out by the controls themselves.
bool holdsPlacedControls(const QWidget* widget) {
    // The exact class is compared, since labels and lists derive from QFrame too.
    return widget->metaObject() == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox*>(widget) != nullptr;
}

}  // namespace

qreal formScale(const QWidget* window) {
    const QFontInfo font(window->font());
    const qreal pixels = font.pointSizeF() * window->logicalDpiY() / 72.0;
    return std::max<qreal>(1.0, pixels / DesignFontPixels);
}

qreal scaleToFit(qreal scale, QSize formSize, QSize available) {
    if (formSize.isEmpty() || available.isEmpty()) return scale;
    const qreal fit = std::min(static_cast<qreal>(available.width()) / formSize.width(),
                               static_cast<qreal>(available.height()) / formSize.height());
    return std::max<qreal>(1.0, std::min(scale, fit));
}

void scaleOwnFont(QWidget* widget, qreal scale) {
    // A font without this attribute is inherited and follows the window's, so scaling it here
    // would count twice.
    if (scale <= 1.0 || !widget->testAttribute(Qt::WA_SetFont)) return;
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    widget->setFont(font);
}

void fitPassedOnFont(QWidget* window, qreal scale) {
    const qreal wanted = formScale(window);
    if (scale >= wanted) return;
    QFont font = window->font();
    // An 18 pt font at 96 dpi wants 2; held to 1.5 it becomes 13.5 pt.
    font.setPointSizeF(QFontInfo(font).pointSizeF() * scale / wanted);
    window->setFont(font);
}

void scaleControls(QWidget* container, qreal scale) {
    if (scale <= 1.0) return;
    for (QWidget* widget : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow()) continue;
        const QRect g = widget->geometry();
        const int left = scaled(g.left(), scale);
        const int top = scaled(g.top(), scale);
        // At 1.5, a control from 5 to 10 runs from 8 to 15, and a neighbour at 10 starts at 15.
        widget->setGeometry(left, top, scaled(g.left() + g.width(), scale) - left,
                            scaled(g.top() + g.height(), scale) - top);
        scaleOwnFont(widget, scale);
        if (holdsPlacedControls(widget)) scaleControls(widget, scale);
    }
}
