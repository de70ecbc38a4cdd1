#include "ResultListBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFile>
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
#include "LongLinePieces.h"
#include "ResultColumns.h"
#include "ResultLineTip.h"
#include "ResultListAccessibility.h"
#include "ResultListModel.h"
#include "ResultSorter.h"

namespace {
constexpr int TextMargin = 3;
}

ResultListBox::ResultListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(resultListAccessibility);
        return true;
    }();
    (void)factoryInstalled;
    m_lineTip = new ResultLineTip(this);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // Scrolled, the pointer is over another line: the tip looked for is dropped.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] {
        viewport()->update();
        m_lineTip->drop();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
    // The tip learns where the pointer goes, so that it is dropped as it moves on.
    viewport()->setMouseTracking(true);
}

ResultListBox::~ResultListBox() { forgetAccessibleRows(); }

QAccessible::Id ResultListBox::accessibleRowId(int row) const {
    const auto known = m_accessibleRows.find(row);
    return known == m_accessibleRows.end() ? 0 : known->second;
}

void ResultListBox::rememberAccessibleRow(int row, QAccessible::Id id) {
    m_accessibleRows[row] = id;
}

QAccessible::Id ResultListBox::accessibleCellId(int row, int column) const {
    const auto known = m_accessibleCells.find(std::int64_t{row} * 2 + column);
    return known == m_accessibleCells.end() ? 0 : known->second;
}

void ResultListBox::rememberAccessibleCell(int row, int column, QAccessible::Id id) {
    m_accessibleCells[std::int64_t{row} * 2 + column] = id;
}

void ResultListBox::forgetAccessibleRows() {
    for (const auto& [cell, id] : m_accessibleCells) QAccessible::deleteAccessibleInterface(id);
    m_accessibleCells.clear();
    for (const auto& [row, id] : m_accessibleRows) QAccessible::deleteAccessibleInterface(id);
    m_accessibleRows.clear();
}

void ResultListBox::setModel(ResultListModel* model) {
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    const ResultColumnChoice choice = m_columns ? m_columns->choice() : ResultColumnChoice();
    delete m_sorter;
    m_sorter = nullptr;
    delete m_columns;
    m_columns = nullptr;
    if (m_model) {
        connect(m_model, &ResultListModel::linesShown, this, &ResultListBox::linesShown);
        connect(m_model, &ResultListModel::cleared, this, &ResultListBox::cleared);
        connect(m_model, &ResultListModel::aboutToReorder, this,
                [this] { m_currentFound = m_model->foundIndex(m_current); });
        connect(m_model, &ResultListModel::reordered, this, &ResultListBox::reordered);
        m_columns = new ResultColumns(*m_model, this);
        m_sorter = new ResultSorter(*m_model, m_columns->fetcher(), this);
        m_columns->setChoice(choice);
        connect(m_columns, &ResultColumns::arrived, this, [this](int row) {
            viewport()->update(rowRect(row));
            announceColumns(this, row);
        });
        connect(m_columns, &ResultColumns::widthChanged, this, [this] {
            updateScrollBars();
            viewport()->update();
        });
    }
    cleared();
}

void ResultListBox::setColumns(ResultColumnChoice choice) {
    m_columns->setChoice(choice);
    updateScrollBars();
    viewport()->update();
}

QRect ResultListBox::textArea() const {
    const QRect all = viewport()->rect();
    const int columns = m_columns ? std::min(m_columns->width(), all.width()) : 0;
    return QStyle::visualRect(layoutDirection(), all, all.adjusted(0, 0, -columns, 0));
}

int ResultListBox::rowCount() const { return m_model ? m_model->shownCount() : 0; }

int ResultListBox::rowHeight() const { return fontMetrics().height() + 2; }

int ResultListBox::visibleRows() const { return std::max(1, viewport()->height() / rowHeight()); }

int ResultListBox::rowAt(const QPoint& point) const {
    const int row = verticalScrollBar()->value() + point.y() / rowHeight();
    return point.y() >= 0 && row < rowCount() ? row : -1;
}

void ResultListBox::setCurrentRow(int row) {
    row = row < 0 || rowCount() == 0 ? -1 : std::min(row, rowCount() - 1);
    if (row == m_current) return;
    m_current = row;
    if (row >= 0) ensureVisible(row);
    viewport()->update();
    emit currentRowChanged(row);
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

void ResultListBox::ensureVisible(int row) {
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + visibleRows())
        bar->setValue(row - visibleRows() + 1);
}

void ResultListBox::measureLines(int first, int last) {
    if (!m_gauge) m_gauge = std::make_unique<LineWidthGauge>(font());
    for (int row = first; row <= last; ++row)
        m_widest = std::max(m_widest, m_gauge->width(m_model->line(row)));
}

void ResultListBox::linesShown(int first, int last) {
    measureLines(first, last);
    updateScrollBars();
    const int top = verticalScrollBar()->value();
    if (last >= top && first < top + visibleRows() + 1) viewport()->update();
}

void ResultListBox::cleared() {
    forgetAccessibleRows();
    m_lineTip->drop();
    const bool wasSelected = m_current >= 0;
    m_current = -1;
    m_widest = 0;
    if (m_columns) m_columns->forget();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (wasSelected) emit currentRowChanged(-1);
}

// The selected entry stays selected, in its new place, in view.
void ResultListBox::reordered() {
    forgetAccessibleRows();
    m_lineTip->drop();
    viewport()->update();
    const int row = m_currentFound >= 0 ? m_model->rowOfFound(m_currentFound) : -1;
    m_currentFound = -1;
    if (row < 0) return;
    m_current = -1;
    setCurrentRow(row);
}

void ResultListBox::updateScrollBars() {
    const int rows = rowCount();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, rows - visibleRows()));
    v->setPageStep(visibleRows());
    QScrollBar* h = horizontalScrollBar();
    const int widest = static_cast<int>(std::ceil(m_widest));
    const int room = textArea().width();
    h->setRange(0, std::max(0, widest + 2 * TextMargin - room));
    h->setPageStep(room);
}

void ResultListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ResultListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_gauge.reset();
        m_widest = 0;
        if (m_model) measureLines(0, rowCount() - 1);
        if (m_columns) m_columns->fontChanged();
        updateScrollBars();
    }
    QAbstractScrollArea::changeEvent(event);
}

// A mirrored list runs as the toolkit's views do: each line from the right
// edge, laid out right to left, and scrolled to reveal what lies to the left.
void ResultListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int height = rowHeight();
    const int first = verticalScrollBar()->value() + event->rect().top() / height;
    const int last =
        std::min(rowCount() - 1, verticalScrollBar()->value() + event->rect().bottom() / height);
    const QPalette& pal = palette();
    const bool active = isActiveWindow();
    // Before the text's room is taken: a value seen for the first time may
    // widen its column.
    if (m_model && m_columns->choice().any()) {
        const int top = verticalScrollBar()->value();
        m_columns->want(top, std::min(rowCount() - 1, top + visibleRows()));
    }
    const QRect text = textArea();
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
        painter.save();
        painter.setClipRect(text);
        drawLine(painter, row, line, text);
        painter.restore();
        if (text.width() < line.width()) {
            const QRect columns = QStyle::visualRect(
                layoutDirection(), line,
                QRect(text.width(), line.top(), line.width() - text.width(), line.height()));
            m_columns->draw(painter, row, columns);
        }
        if (selected && hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = line;
            option.backgroundColor = pal.color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
}

// `area` is the part of the line's width the text takes. A line is laid out
// left to right, as a path reads, also in a mirrored list: there it ends at
// the right margin, and scrolling brings in its beginning at the left.
void ResultListBox::drawLine(QPainter& painter, int row, const QRect& line, const QRect& area) {
    const int scrolled = horizontalScrollBar()->value();
    const int width = area.width();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const std::string_view bytes = m_model->line(row);
    if (!m_gauge) m_gauge = std::make_unique<LineWidthGauge>(font());
    // A long line is laid out only where it is in sight (a path in a deep
    // tree can be hundreds of kilobytes long), measured from its left end.
    const qreal leftEnd =
        mirrored ? width - TextMargin + scrolled - m_gauge->width(bytes) : TextMargin - scrolled;
    const std::optional<std::vector<LinePiece>> pieces =
        linePiecesInSight(bytes, *m_gauge, -leftEnd, width - leftEnd);
    if (!pieces) {
        // Laid out whole, from where it begins or, mirrored, up to where it
        // ends, with room for the widest line.
        const int room = width + static_cast<int>(std::ceil(m_widest)) + 2 * TextMargin;
        const int left = mirrored ? area.left() + width - TextMargin + scrolled - room
                                  : area.left() + TextMargin - scrolled;
        painter.drawText(QRect(left, line.top(), room, line.height()),
                         (mirrored ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                             Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight,
                         m_model->text(row));
        return;
    }
    // Each piece goes where the gauge's sum of advances puts it. Kerning
    // would make a piece narrower than that sum (by pixels a kilobyte) and
    // leave a gap after it, and the line's end short of the range's end: long
    // lines are laid out unkerned, as the gauge measures.
    const QFont kept = painter.font();
    QFont unkerned = kept;
    unkerned.setKerning(false);
    unkerned.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(unkerned);
    for (const LinePiece& piece : *pieces) {
        const std::string_view text = bytes.substr(piece.from, piece.to - piece.from);
        painter.drawText(QRectF(area.left() + leftEnd + piece.start, line.top(),
                                std::ceil(piece.width) + 1, line.height()),
                         Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine |
                             Qt::TextForceLeftToRight,
                         QFile::decodeName(QByteArray::fromRawData(
                             text.data(), static_cast<qsizetype>(text.size()))));
    }
    painter.setFont(kept);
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
    emit canDrag(at.x(), at.y(), accept);
    if (!accept) return false;
    ResultDragData data;
    emit startDrag(data);
    if (data.SourceFileName.empty()) return false;
    std::unique_ptr<QMimeData> carried = fileDragData(data.SourceFileName, currentDirectory());
    if (!carried) return false;
    auto* drag = new QDrag(this);
    drag->setMimeData(carried.release());
    drag->exec(data.SupportedOps, data.DragOperation);
    return true;
}

void ResultListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = rowAt(event->position().toPoint());
        if (row >= 0) {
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
        case Qt::Key_F10:
            if (event->modifiers() != Qt::ShiftModifier) {
                QAbstractScrollArea::keyPressEvent(event);
                return;
            }
            [[fallthrough]];
        case Qt::Key_Menu: {
            // Below the selected line where it is in sight, else at the top.
            const QRect line = m_current >= 0 ? rowRect(m_current) : QRect();
            const bool inSight = viewport()->rect().intersects(line);
            const QPoint at = inSight ? QStyle::visualPos(layoutDirection(), viewport()->rect(),
                                                          line.bottomLeft() + QPoint(TextMargin, 0))
                                      : QPoint(0, 0);
            emit menuRequested(viewport()->mapToGlobal(at));
            return;
        }
        default:
            if (!typeToFind(*event)) QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    if (rows > 0) setCurrentRow(std::clamp(row, 0, rows - 1));
}

// A key that gives a printable text, with no Ctrl, Alt or Meta held.
bool ResultListBox::typeToFind(const QKeyEvent& event) {
    const QString key = event.text();
    if (key.isEmpty() || !key.at(0).isPrint()) return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int row = m_typeToFind.find(key, m_current, rowCount(), [this](int line) {
        const std::string_view bytes = m_model->line(line);
        const std::size_t slash = bytes.rfind('/');
        const std::string_view name =
            slash == std::string_view::npos ? bytes : bytes.substr(slash + 1);
        return QFile::decodeName(
            QByteArray::fromRawData(name.data(), static_cast<qsizetype>(name.size())));
    });
    if (row >= 0) setCurrentRow(row);
    return true;
}

// A right press has selected the row under it by now; below the rows it
// left the selection as it was.
void ResultListBox::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        keyPressEvent(&menuKey);
    } else {
        emit menuRequested(event->globalPos());
    }
    event->accept();
}

QRect ResultListBox::rowRect(int row) const {
    const int top = (row - verticalScrollBar()->value()) * rowHeight();
    return QRect(0, top, viewport()->width(), rowHeight());
}

bool ResultListBox::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            if (m_model) {
                // Long paths are cut by the list's edge: the tip shows the whole entry.
                auto* help = static_cast<QHelpEvent*>(event);
                const int row = rowAt(help->pos());
                if (row >= 0) {
                    m_lineTip->show(row, help->globalPos(), rowRect(row));
                } else {
                    m_lineTip->drop();
                    QToolTip::hideText();
                }
                return true;
            }
            break;
        case QEvent::MouseMove:
            m_lineTip->pointerAt(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            m_lineTip->drop();
            break;
        default:
            break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
