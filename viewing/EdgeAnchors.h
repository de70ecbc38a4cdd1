#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

/// Keeps child widgets at their distances to chosen edges of their parent
/// while the parent is resized. A widget anchored to two opposite edges
/// stretches with the parent; one anchored to one of them keeps its size and
/// its distance to that edge; with neither, it keeps its distance to the left
/// or top edge. The distances are those of the widget's geometry when it is
/// anchored, in a parent of the size given then.
class EdgeAnchors : public QObject {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, AllEdges = 15 };

    explicit EdgeAnchors(QObject* parent);

    void anchor(QWidget* widget, int edges, QSize parentDesignSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchored {
        QPointer<QWidget> widget;
        int edges;
        QRect design;
        QSize parentDesign;
    };
    static void place(const Anchored& anchored, QSize parentSize);

    std::vector<Anchored> m_anchored;
};
