/*
 * Shows the lines of a ResultListModel as a scrolling list with one current row, drawing only the
 * rows that need painting. The model's signals drive it: linesShown measures new lines and updates
 * the scroll ranges, cleared puts everything back to the start. The vertical scroll bar counts
 * rows and the horizontal one pixels, and the conversions between points and rows rest on that.
 * Mouse and keys change the row through setCurrentRow, which scrolls, repaints and tells screen
 * readers.
 */
#include "ResultListBox.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "CurrentDirectory.h"
#include "FileDragData.h"
#include "LineWidthGauge.h"
#include "ResultListAccessibility.h"
#include "ResultListModel.h"

namespace {
constexpr int TextMargin = 3;
}

ResultListBox::ResultListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(resultListAccessibility);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    // paintEvent fills the selected row only; the ground of the others comes from this fill.
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
}

ResultListBox::~ResultListBox() { forgetAccessibleRows(); }

QAccessible::Id ResultListBox::accessibleRowId(int row) const {
    const auto known = m_accessibleRows.find(row);
    return known == m_accessibleRows.end() ? 0 : known->second;
}

// For rows without an id yet: a second id would replace the first, which forgetAccessibleRows then
// could not delete.
void ResultListBox::rememberAccessibleRow(int row, QAccessible::Id id) {
    m_accessibleRows[row] = id;
}

void ResultListBox::forgetAccessibleRows() {
    for (const auto& [row, id] : m_accessibleRows) QAccessible::deleteAccessibleInterface(id);
    m_accessibleRows.clear();
}

// The old model is disconnected first, or its signals would go on changing this list. Null leaves
// the list without a model, and rowCount is then 0.
void ResultListBox::setModel(ResultListModel* model) {
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &ResultListModel::linesShown, this, &ResultListBox::linesShown);
        connect(m_model, &ResultListModel::cleared, this, &ResultListBox::cleared);
    }
    cleared();
}

int ResultListBox::rowCount() const { return m_model ? m_model->shownCount() : 0; }

int ResultListBox::rowHeight() const { return fontMetrics().height() + 2; }

// Whole rows only, and at least 1 so that paging still moves in a very low window: 100 pixels at a
// row height of 18 give 5.
int ResultListBox::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

int ResultListBox::rowAt(const QPoint& point) const {
    const int row = verticalScrollBar()->value() + point.y() / rowHeight();
    // The sign needs its own test because division rounds towards zero: a point at -5 over rows 18
    // high would otherwise count as the top row.
    return point.y() >= 0 && row < rowCount() ? row : -1;
}

void ResultListBox::setCurrentRow(int row) {
    // Negative rows and an empty list give -1, no selection; too large a row becomes the last, so
    // 15 in a list of 10 gives 9.
    row = row < 0 || rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
    if (row == m_current) return;
    m_current = row;
    if (row >= 0) ensureVisible(row);
    viewport()->update();
    if (row >= 0 && QAccessible::isActive()) {
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(row);
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(row);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

// Scrolls no further than needed: with row 10 on top and 5 visible, row 15 brings the top to 11,
// showing 11 to 15.
void ResultListBox::ensureVisible(int row) {
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + visibleRows())
        bar->setValue(row - visibleRows() + 1);
}

// m_widest only grows here; cleared and a font change set it back to 0. An empty range, such as 0
// to -1, measures nothing, but the model must be set for any other.
void ResultListBox::measureLines(int first, int last) {
    if (!m_gauge) m_gauge = std::make_unique<LineWidthGauge>(font());
    for (int row = first; row <= last; ++row)
        m_widest = std::max(m_widest, m_gauge->width(m_model->line(row)));
}

void ResultListBox::linesShown(int first, int last) {
    measureLines(first, last);
    updateScrollBars();
    const int top = verticalScrollBar()->value();
    // One row more than fits whole, as the lowest may be partly in sight.
    if (last >= top && first < top + visibleRows() + 1) viewport()->update();
}

void ResultListBox::cleared() {
    forgetAccessibleRows();
    m_current = -1;
    m_widest = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void ResultListBox::updateScrollBars() {
    const int rows = rowCount();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, rows - visibleRows()));
    v->setPageStep(visibleRows());
    QScrollBar* h = horizontalScrollBar();
    const int widest = static_cast<int>(std::ceil(m_widest));
    // Room for the margin on both sides: text 500 wide in a viewport of 300 scrolls up to 206.
    h->setRange(0, std::max(0, widest + 2 * TextMargin - viewport()->width()));
    h->setPageStep(viewport()->width());
}

void ResultListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ResultListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The gauge is bound to the old font. The next measuring builds a new one, and each line
        // must be measured again since the widest may be another now.
        m_gauge.reset();
        m_widest = 0;
        if (m_model) measureLines(0, rowCount() - 1);
        updateScrollBars();
    }
    QAbstractScrollArea::changeEvent(event);
}

void ResultListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int height = rowHeight();
    const int first = verticalScrollBar()->value() + event->rect().top() / height;
    // Without a model or lines this is -1, so the loop never reaches m_model.
    const int last =
        std::min(rowCount() - 1, verticalScrollBar()->value() + event->rect().bottom() / height);
    const int x = TextMargin - horizontalScrollBar()->value();
    const QPalette& pal = palette();
    const bool active = isActiveWindow();
    for (int row = first; row <= last; ++row) {
        const QRect line(0, (row - verticalScrollBar()->value()) * height, viewport()->width(),
                         height);
        const bool selected = row == m_current;
        if (selected) {
            painter.fillRect(line, pal.brush(active ? QPalette::Active : QPalette::Inactive,
                                             QPalette::Highlight));
            painter.setPen(pal.color(active ? QPalette::Active : QPalette::Inactive,
                                     QPalette::HighlightedText));
        } else {
            painter.setPen(pal.color(QPalette::Text));
        }
        // x turns negative once scrolled sideways; the rectangle reaches far enough right that it
        // does not clip a long line.
        painter.drawText(
            QRect(x, line.top(), viewport()->width() - x + static_cast<int>(std::ceil(m_widest)),
                  height),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_model->text(row));
        if (selected && hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = line;
            option.backgroundColor = pal.color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
}

void ResultListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) setCurrentRow(row);
    }
    if (event->button() == Qt::LeftButton) {
        m_dragPending = true;
        m_pressPosition = event->position().toPoint();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void ResultListBox::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        if (m_dragPending) {
            // Until the pointer has moved far enough to mean a drag, the
            // pressed row stays selected: that row is what a drag carries.
            if ((at - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
                return;
            // Cleared before the attempt: a refused drag is not tried again at each further move,
            // which then moves the selection instead.
            m_dragPending = false;
            if (beginDrag(m_pressPosition)) return;
        }
        // A gesture that starts no drag moves the selection, as in a list box.
        const int row = rowAt(at);
        if (row >= 0) setCurrentRow(row);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ResultListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragPending = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Runs the drag to its end: the toolkit's drag loop returns on the drop or
// when the user cancels. What the target then does is its own affair.
bool ResultListBox::beginDrag(QPoint at) {
    bool accept = true;
    // The receivers answer through reference arguments that are read right after, so they must be
    // connected directly, not queued. With no receiver for canDrag, accept stays true.
    emit canDrag(at.x(), at.y(), accept);
    if (!accept) return false;
    ResultDragData data;
    emit startDrag(data);
    if (data.SourceFileName.empty()) return false;
    std::unique_ptr<QMimeData> carried = fileDragData(data.SourceFileName, currentDirectory());
    if (!carried) return false;
    auto* drag = new QDrag(this);
    drag->setMimeData(carried.release());
    // The result is not used: returning true means only that a drag ran, cancelled or not.
    drag->exec(data.SupportedOps, data.DragOperation);
    return true;
}

void ResultListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) {
            // Selected first, so that whoever handles rowActivated finds the row current.
            setCurrentRow(row);
            emit rowActivated(row);
            return;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void ResultListBox::keyPressEvent(QKeyEvent* event) {
    const int rows = rowCount();
    int row = m_current;
    switch (event->key()) {
        case Qt::Key_Up:
            row = row < 0 ? 0 : row - 1;
            break;
        case Qt::Key_Down:
            row = row < 0 ? 0 : row + 1;
            break;
        case Qt::Key_PageUp:
            row = std::max(0, row - visibleRows());
            break;
        case Qt::Key_PageDown:
            row = row < 0 ? 0 : row + visibleRows();
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        case Qt::Key_End:
            row = rows - 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_current >= 0) emit rowActivated(m_current);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // The steps above may leave the range: Up from row 0 gives -1 and becomes 0; page down from 95
    // with 20 visible gives 115 and becomes 99 in 100 rows. An empty list is left out, as clamp
    // needs its lower bound not above the upper.
    if (rows > 0) setCurrentRow(std::clamp(row, 0, rows - 1));
}

bool ResultListBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_model) {
        // Long paths are cut by the list's edge: the tip shows the whole entry.
        auto* help = static_cast<QHelpEvent*>(event);
        // Events for the viewport arrive here, so the position is already relative to the rows.
        const int row = rowAt(help->pos());
        if (row >= 0)
            QToolTip::showText(help->globalPos(), m_model->text(row), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
