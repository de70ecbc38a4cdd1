/*
 * Renders a widget into a device of the widget's own size, whose engine QPainter feeds with state
 * changes and text items. The engine keeps the latest transform, places the text with it and
 * appends a run; pixmaps and paths are dropped. The runs are copied out before the device goes.
 */
#pragma once

// What a widget lays out and draws as text when it paints: a paint device
// that records every run of text handed to its paint engine, with its place.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QWidget>
#include <climits>
#include <memory>
#include <vector>

struct DrawnRun {
    QString text;
    QRectF box;  // from the baseline's start, the run's advance wide
};

class TextRecordingEngine : public QPaintEngine {
public:
    // Claims every feature, so that QPainter passes on transforms and drawing instead of emulating
    // what an engine lacks.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<DrawnRun> runs;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) m_transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        // Only the origin is mapped; the size stays the item's own. A baseline mapped to y 20,
        // with ascent 12 and descent 3, gives a box from 8 to 23.
        const QPointF origin = m_transform.map(at);
        runs.push_back({item.text(), QRectF(origin.x(), origin.y() - item.ascent(), item.width(),
                                            item.ascent() + item.descent())});
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform m_transform;
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<DrawnRun>& runs() { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmWidthMM:
                // 25.4 mm to the inch at 96 dots, in whole numbers: 960 pixels give 254 mm.
                return m_size.width() * 254 / 960;
            case PdmHeightMM:
                return m_size.height() * 254 / 960;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const yet must hand out an engine that can be written to.
    mutable TextRecordingEngine m_engine;
};

/// The runs of text `widget` draws when it paints itself.
inline std::vector<DrawnRun> drawnText(QWidget* widget) {
    TextRecordingDevice device(widget->size());
    // DrawChildren alone takes in the text of child widgets but leaves out the window background.
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.runs();
}

/// The characters of all runs together.
inline qsizetype drawnLength(const std::vector<DrawnRun>& runs) {
    // Counts UTF-16 units, so a character stored as a surrogate pair adds two.
    qsizetype length = 0;
    for (const DrawnRun& run : runs) length += run.text.size();
    return length;
}
