#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

/// The search window's client area as bands: a widget docked to the top edge
/// and one docked to the bottom edge, each across the full client width at its
/// own height, and free widgets that keep their own size and their distance
/// from the lower-left corner. Heights and distances are the widgets' geometry
/// when they are added, taken in a client area of `designSize`, which is also
/// the size the layout asks for.
class SearchFormLayout : public QLayout {
public:
    enum class Anchor { Top, Bottom, LowerLeft };

    SearchFormLayout(QWidget* client, QSize designSize);
    ~SearchFormLayout() override;

    void addWidget(QWidget* widget, Anchor anchor);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Band {
        QLayoutItem* item;
        Anchor anchor;
        QRect designGeometry;
    };
    QSize m_designSize;
    QList<Band> m_bands;
};

/// Top-left corner, in Qt's screen coordinates, for a window frame of size
/// `frame` whose lower-left corner is to sit `fromLowerLeft` away from the
/// lower-left corner of `screen` (x to the right, y upwards). The frame is
/// then moved as little as needed to lie inside `available`; a frame larger
/// than `available` keeps its top-left corner inside it.
QPoint framePosition(const QRect& screen, const QRect& available, QSize frame,
                     QPoint fromLowerLeft);
