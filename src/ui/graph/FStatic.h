// The response graph of the main window: the summed response curves of every channel, and the
// bands of the edited channel as numbered handles the user drags with the mouse.
//
// The window only paints and forwards: band geometry, drag rules and the notification decision
// live in CGraphController and the band objects.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "core/graph/GraphController.h"
#include "core/tuning/GridCurve.h"
#include "ui/graph/GraphLayerCache.h"

class CChannelModel;
class CKTV_Data;
struct EditorViewState;
class CTuningSession;
class QPainter;

// A thin extra curve on the graph's frequency grid, drawn behind the channels' curves.
struct GraphOverlayCurve {
    GridCurve db{};
    QColor colour;
    qreal width = 1.0;
    Qt::PenStyle style = Qt::SolidLine;
};

class CFStatic : public QWidget {
    Q_OBJECT

public:
    static constexpr int TIMER_PERIOD_MS = 50; // notification throttle while dragging

    explicit CFStatic(QWidget* parent = nullptr);

    // The size the graph has in the main window (589 x 116 dialog units).
    static QSize DefaultSize();

    // Hands the plot to every channel of the container and starts the notification timer.
    void Attach(CKTV_Data* container);
    // The curve switches to follow (every curve is drawn without).
    void SetViewState(const EditorViewState* view);
    void SelectEffect();
    void SelectMic(int i);
    void SelectMusic(int i);
    void SelectOutput(int i);
    // 0: no channel edited (white frame, no handles, the mouse does nothing); 1..4 as selected.
    void SetMode(int mode);
    // Shades and labels band `bandIndex` of the edited channel (-1: none) and repaints.
    void Redraw(int bandIndex = -1);

    // The measurements and targets of the room tuning (nullptr: none). The selected channel's
    // measurement, its target and the response predicted with the channel's current filters are
    // drawn behind the curves; the session must outlive the graph or be unset first.
    void SetTuningSession(const CTuningSession* session);
    // Further thin curves in the same layer (an empty list clears them).
    void SetOverlayCurves(std::vector<GraphOverlayCurve> curves);
    const std::vector<GraphOverlayCurve>& OverlayCurves() const { return m_Overlays; }

    const CGraphController& Controller() const { return m_controller; }
    // The timer's work: emits bandChanged once if a drag changed something since the last time.
    void TimerTick();

    QSize sizeHint() const override { return DefaultSize(); }

signals:
    // A drag changed band `bandIndex` of the channel `channelId` (0 effect, 256 + i microphone,
    // 512 + i music, 768 + i output); the owner reads the band and refreshes its controls.
    void bandChanged(int bandIndex, int channelId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Wheel over a handle: bandwidth (Shift: ten steps), Ctrl: gain, crossover: slope.
    void wheelEvent(QWheelEvent* event) override;
    // Arrows move the selected band: a grid point sideways, 0.1 dB (Shift: 1 dB) up and down.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Paint(QPainter& painter);
    void PaintFrameAndLabels(QPainter& painter) const;
    void PaintHighlight(QPainter& painter) const;
    void PaintGrid(QPainter& painter) const;
    void PaintCurve(QPainter& painter, const CChannelModel& channel) const;
    void PaintOverlay(QPainter& painter) const;
    void PaintOverlayCurve(QPainter& painter, const GraphOverlayCurve& curve) const;
    void PaintBands(QPainter& painter) const;
    void UpdateCursor();

    CGraphController m_controller;
    CGraphLayerCache m_layers;
    const CTuningSession* m_pTuning = nullptr;
    std::vector<GraphOverlayCurve> m_Overlays;
    QTimer m_timer{this};
    int m_nWheelRest = 0; // part of a notch not yet applied
};
