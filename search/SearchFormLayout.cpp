/*
 * Places the widgets of a window whose design size is fixed in advance, and works out where the
 * window's frame goes on the screen. Each widget's geometry is recorded once, when it is added;
 * setGeometry() derives every later position from that record and the new rectangle, so repeated
 * resizing adds up no drift. framePosition() stands apart and uses none of the layout's state.
 */
#include "SearchFormLayout.h"

#include <QWidget>
#include <algorithm>

SearchFormLayout::SearchFormLayout(QWidget* client, QSize designSize)
    : QLayout(client), m_designSize(designSize) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets in them. An item handed out by takeAt() has left
// m_bands and belongs to the caller.
SearchFormLayout::~SearchFormLayout() {
    for (const Band& band : m_bands) delete band.item;
}

void SearchFormLayout::addWidget(QWidget* widget, Anchor anchor) {
    addChildWidget(widget);
    // The geometry read here becomes the design geometry, so the widget must already have its
    // place and size in design coordinates.
    m_bands.append({new QWidgetItem(widget), anchor, widget->geometry()});
    invalidate();
}

// Widgets added without an anchor stay where the form put them.
void SearchFormLayout::addItem(QLayoutItem* item) {
    const QRect at = item->widget() ? item->widget()->geometry() : item->geometry();
    m_bands.append({item, Anchor::LowerLeft, at});
    invalidate();
}

QLayoutItem* SearchFormLayout::itemAt(int index) const {
    return index >= 0 && index < m_bands.size() ? m_bands[index].item : nullptr;
}

QLayoutItem* SearchFormLayout::takeAt(int index) {
    if (index < 0 || index >= m_bands.size()) return nullptr;
    QLayoutItem* item = m_bands.takeAt(index).item;
    invalidate();
    return item;
}

int SearchFormLayout::count() const { return int(m_bands.size()); }

QSize SearchFormLayout::sizeHint() const { return m_designSize; }

QSize SearchFormLayout::minimumSize() const { return m_designSize; }

void SearchFormLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Band& band : m_bands) {
        const QRect& d = band.designGeometry;
        // Distance from the widget's lower edge to the client's. In a design 300 high, a widget at
        // y 250 with height 30 gives 20; in a client area 400 high starting at 0 it then lands at
        // y 400 - 20 - 30 = 350.
        const int fromBottom = m_designSize.height() - (d.y() + d.height());
        QRect to;
        switch (band.anchor) {
            case Anchor::Top:
                to = QRect(rect.left(), rect.top(), rect.width(), d.height());
                break;
            case Anchor::Bottom:
                to = QRect(rect.left(), rect.bottom() + 1 - fromBottom - d.height(), rect.width(),
                           d.height());
                break;
            case Anchor::LowerLeft:
                to = QRect(rect.left() + d.x(), rect.bottom() + 1 - fromBottom - d.height(),
                           d.width(), d.height());
                break;
        }
        // Straight to the widget: a layout item would add the style's
        // layout margins, and these rectangles are exact.
        if (QWidget* widget = band.item->widget())
            widget->setGeometry(to);
        else
            band.item->setGeometry(to);
    }
}

QPoint framePosition(const QRect& screen, const QRect& available, QSize frame,
                     QPoint fromLowerLeft) {
    int x = screen.left() + fromLowerLeft.x();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge below
    // it.
    int y = screen.bottom() + 1 - fromLowerLeft.y() - frame.height();
    // The lower bound is applied last so that it wins when the frame does not fit. With 800 pixels
    // available from 0 and a frame 1000 wide, the minimum gives -200 or less and the maximum
    // brings x back to 0.
    x = std::max(std::min(x, available.right() + 1 - frame.width()), available.left());
    y = std::max(std::min(y, available.bottom() + 1 - frame.height()), available.top());
    return {x, y};
}
