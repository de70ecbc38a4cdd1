#pragma once

#include <QSize>
#include <QtGlobal>

class QWidget;

/// How much larger than 9 pt the fonts in use are. The search window's
/// geometry (SearchForm.ui) is laid out for 9 pt controls at 96 dpi (12 px); a larger
/// font, or a larger logical dpi, makes its texts wider by this ratio. Never
/// below 1: smaller fonts keep the form's own geometry.
qreal formScale(const QWidget* window);

/// `scale`, lowered as far as needed for a window of `formSize` grown by it
/// to fit into `available`, but never below 1: the window never outgrows the
/// screen, and on a screen smaller than the form's own size it keeps that size.
qreal scaleToFit(qreal scale, QSize formSize, QSize available);

/// Grows the controls placed on `container` by `scale`: their geometry, the
/// fonts they set themselves, and the same for what sits on the panels and
/// group boxes among them. Edges are scaled rather than sizes, so controls
/// that touch at the form's own size still touch.
void scaleControls(QWidget* container, qreal scale);

/// Grows a font that `widget` sets itself by `scale`.
void scaleOwnFont(QWidget* widget, qreal scale);

/// Where `scale` is below formScale(window), as when the screen holds the
/// window back, shrinks the font that `window` passes on to its controls to
/// the form's own 9 pt grown by `scale`: the texts then keep their proportions to the
/// geometry, which grows by `scale` too.
void fitPassedOnFont(QWidget* window, qreal scale);
