#include "ProgressLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "LongLinePieces.h"

namespace {

// Texts up to this length are laid out whole, as by any label.
constexpr qsizetype WholeTextLength = 1024;

}  // namespace

// How much of `text` to lay out: a beginning that reaches well past the
// edge, `room` pixels away, so that the glyphs next to the cut are out of
// sight. Cut there, the part in sight is what the whole text shows where the
// beginning runs left to right: no later character moves it then. Other
// texts, and labels that are not plain left-aligned lines, are laid out
// whole.
qsizetype ProgressLabel::paintedLength(const QString& text, int room) const {
    if (text.size() <= WholeTextLength) return text.size();
    const bool rich =
        textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    const bool leftAligned = QStyle::visualAlignment(Qt::LeftToRight, alignment()) & Qt::AlignLeft;
    if (rich || !leftAligned || wordWrap() || buddy() || indent() > 0 ||
        (indent() < 0 && frameWidth() > 0) || style()->inherits("QStyleSheetStyle") ||
        text.isRightToLeft() || text.contains(u'\n') || text.contains(QChar::LineSeparator) ||
        text.contains(QChar::ParagraphSeparator))
        return text.size();
    const QFontMetricsF metrics(font());
    const qreal reach = room + 2 * metrics.height();
    qsizetype length = 256;
    while (length < text.size() && metrics.horizontalAdvance(text.left(length)) < reach)
        length *= 4;
    if (length >= text.size()) return text.size();
    if (text[length - 1].isHighSurrogate()) ++length;
    for (const char32_t c : QStringView(text).left(length).toUcs4())
        if (turnsDirection(c)) return text.size();
    return length;
}

void ProgressLabel::paintEvent(QPaintEvent* event) {
    const QString whole = text();
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const qsizetype length = paintedLength(whole, room.width());
    if (length == whole.size()) {
        QLabel::paintEvent(event);
        return;
    }
    // As a label paints a plain left-to-right line.
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, room,
                          static_cast<int>(QStyle::visualAlignment(Qt::LeftToRight, alignment())) |
                              Qt::TextForceLeftToRight,
                          option.palette, isEnabled(), whole.left(length), foregroundRole());
}
