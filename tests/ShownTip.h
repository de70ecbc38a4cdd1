#pragma once

// What the tooltip shows a user: its text read as the toolkit's tip label
// reads it (as rich text where it looks like markup), and the label itself.

#include <QApplication>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

inline QString shownTip() {
    const QString text = QToolTip::text();
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

/// The label that shows the tip, while it shows.
inline QWidget* tipLabel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "qtooltip_label" && widget->isVisible()) return widget;
    return nullptr;
}
