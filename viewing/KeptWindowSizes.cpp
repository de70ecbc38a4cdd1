/*
 * Passes window sizes to and from one settings object, held by a QPointer so that its destruction
 * turns both calls into no-ops.
 */
#include "KeptWindowSizes.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<KeptSettings>& kept() {
    static QPointer<KeptSettings> settings;
    return settings;
}

}  // namespace

void keptwindowsizes::keepIn(KeptSettings* settings) { kept() = settings; }

void keptwindowsizes::restore(QWidget* window, KeptSettings::Window which) {
    if (!kept()) return;
    if (const QSize size = kept()->windowSize(which); size.isValid()) window->resize(size);
}

void keptwindowsizes::keep(const QWidget* window, KeptSettings::Window which) {
    // Sizes set before the window is shown are not kept.
    if (kept() && window->isVisible()) kept()->setWindowSize(which, window->size());
}
