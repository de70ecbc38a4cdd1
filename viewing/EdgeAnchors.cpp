/*
 * Keeps a record of each anchored widget's geometry and its parent's design size, and recomputes
 * the geometry from that record when the parent gets a resize event. Placement never starts from
 * the current geometry, so a squeezed widget regains its size when the parent grows again.
 */
#include "EdgeAnchors.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

// Start and length along one axis for a parent that is `parent` long and was
// `designParent` long when the widget sat at `start` with `length`.
std::pair<int, int> span(int start, int length, int designParent, int parent, bool nearEdge,
                         bool farEdge) {
    // Start 10, length 50, design 100 leave 40 at the far side. In a parent of 130, both edges
    // give {10, 80}, the far edge alone {40, 50}.
    const int farDistance = designParent - (start + length);
    if (nearEdge && farEdge) return {start, parent - farDistance - start};
    if (farEdge) return {parent - farDistance - length, length};
    return {start, length};
}

}  // namespace

EdgeAnchors::EdgeAnchors(QObject* parent) : QObject(parent) {}

void EdgeAnchors::anchor(QWidget* widget, int edges, QSize parentDesignSize) {
    QWidget* parent = widget->parentWidget();
    const bool watched = std::any_of(m_anchored.begin(), m_anchored.end(), [parent](const auto& a) {
        return a.widget && a.widget->parentWidget() == parent;
    });
    // The widget must already have a parent here; one filter serves all its anchored children.
    if (!watched) parent->installEventFilter(this);
    m_anchored.push_back({widget, edges, widget->geometry(), parentDesignSize});
}

bool EdgeAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QWidget*>(watched)->size();
        // Entries of deleted or reparented widgets stay in the list and are skipped.
        for (const Anchored& anchored : m_anchored)
            if (anchored.widget && anchored.widget->parentWidget() == watched)
                place(anchored, size);
    }
    return QObject::eventFilter(watched, event);
}

void EdgeAnchors::place(const Anchored& a, QSize parentSize) {
    const auto [x, width] = span(a.design.x(), a.design.width(), a.parentDesign.width(),
                                 parentSize.width(), a.edges & Left, a.edges & Right);
    const auto [y, height] = span(a.design.y(), a.design.height(), a.parentDesign.height(),
                                  parentSize.height(), a.edges & Top, a.edges & Bottom);
    // A parent smaller than the kept distances gives a negative length.
    a.widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
}
