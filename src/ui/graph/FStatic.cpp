#include "ui/graph/FStatic.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/channels/ChannelModel.h"
#include "core/response/KTVEQ.h"
#include "core/tuning/TuningSession.h"
#include "ui/controls/SharedStyle.h"
#include "ui/graph/CurveStroke.h"

namespace {

constexpr QColor kPlotBack(0, 0, 0);
constexpr QColor kFrameEdited(0, 180, 0);
constexpr QColor kFrameIdle(255, 255, 255);
constexpr QColor kGrid(21, 100, 21);
constexpr QColor kLabelArea(100, 100, 100); // frame of the window and the axis labels
constexpr QColor kHighlight(68, 86, 98);
constexpr QColor kBandText(255, 255, 255);
constexpr qreal kCurveWidth = 2.0;
constexpr QColor kMeasured(150, 150, 150);
constexpr QColor kTarget(150, 140, 95);
constexpr qreal kMeasuredWidth = 1.0;
constexpr qreal kPredictedWidth = 1.5;
// Levels drawn on the overlay are held a little beyond the plot: the clip cuts the line at the
// edge, and no value (however wild, or NaN) turns into a point far outside the window.
constexpr double kOverlayDbMargin = 5.0;
constexpr int kTextPixels = 12;
// The box an axis label is drawn in from its top-left corner: wide enough for "+20" and "10K".
constexpr int kAxisLabelWidth = 60;
constexpr int kAxisLabelHeight = kTextPixels + 6;
constexpr int kWheelNotch = 120; // angle delta of one notch of a mouse wheel

QRect ToQRect(const GraphRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QColor ToQColor(const ChannelColour& c) { return QColor(c.r, c.g, c.b, c.a); }

// Drawn and skipped lengths in pixels of a pen style on the overlay.
std::vector<qreal> DashesOf(Qt::PenStyle style) {
    switch (style) {
    case Qt::DashLine: return {6, 4};
    case Qt::DotLine: return {1.5, 3};
    case Qt::DashDotLine: return {6, 3, 1.5, 3};
    case Qt::DashDotDotLine: return {6, 3, 1.5, 3, 1.5, 3};
    default: return {};
    }
}

// The tuning channel the graph edits, if any.
bool EditedTuningChannel(const CGraphController& controller, TuningChannel* channel) {
    if (!controller.IsEditing()) return false;
    switch (controller.Mode()) {
    case CGraphController::MODE_EFFECT: *channel = TuningChannel::Effect; return true;
    case CGraphController::MODE_MIC: *channel = TuningChannel::Mic; return true;
    case CGraphController::MODE_MUSIC: *channel = TuningChannel::Music; return true;
    case CGraphController::MODE_OUTPUT: {
        const int output = controller.ChannelId() - CGraphController::CHANNEL_ID_OUTPUT;
        if (output < 0 || output >= TUNING_CHANNEL_COUNT - static_cast<int>(TuningChannel::ML)) return false;
        *channel = static_cast<TuningChannel>(static_cast<int>(TuningChannel::ML) + output);
        return true;
    }
    default: return false;
    }
}

// A 1 px outline along the border pixels of a rectangle, on pixel centres so it stays crisp at
// any device pixel ratio.
void OutlineRect(QPainter& painter, const GraphRect& r, const QColor& colour) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(r.left + 0.5, r.top + 0.5, r.Width() - 1.0, r.Height() - 1.0));
}

int AlignFlags(CGraphController::TextAlign align) {
    switch (align) {
    case CGraphController::TextAlign::Left: return Qt::AlignLeft;
    case CGraphController::TextAlign::Right: return Qt::AlignRight;
    case CGraphController::TextAlign::Center: break;
    }
    return Qt::AlignHCenter;
}

} // namespace

CFStatic::CFStatic(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted
    setMouseTracking(true);                // handles light up without a button held
    setFocusPolicy(Qt::ClickFocus);
    setFont(MakeSansFont(kTextPixels, 400));
    resize(DefaultSize());
    m_controller.Resize(width(), height());
    // Re-armed after every tick rather than repeating: a tick delayed by a busy window thread is
    // never followed by one that comes early, so two messages are always a full period apart.
    m_timer.setInterval(TIMER_PERIOD_MS);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        TimerTick();
        m_timer.start();
    });
}

QSize CFStatic::DefaultSize() { return QSize(DluX(589), DluY(116)); }

void CFStatic::SetViewState(const EditorViewState* view) {
    m_controller.SetViewState(view);
    update();
}

void CFStatic::Attach(CKTV_Data* container) {
    m_controller.Attach(container, width(), height());
    m_timer.start();
    update();
}

void CFStatic::SelectEffect() {
    m_controller.SelectEffect();
    UpdateCursor();
    Redraw(-1);
}

void CFStatic::SelectMic(int i) {
    m_controller.SelectMic(i);
    UpdateCursor();
    Redraw(-1);
}

void CFStatic::SelectMusic(int i) {
    m_controller.SelectMusic(i);
    UpdateCursor();
    Redraw(-1);
}

void CFStatic::SelectOutput(int i) {
    m_controller.SelectOutput(i);
    UpdateCursor();
    Redraw(-1);
}

void CFStatic::SetMode(int mode) {
    m_controller.SetMode(mode);
    UpdateCursor();
    Redraw(-1);
}

void CFStatic::Redraw(int bandIndex) {
    m_controller.SetSelectedBand(bandIndex);
    update();
}

void CFStatic::SetTuningSession(const CTuningSession* session) {
    m_pTuning = session;
    update();
}

void CFStatic::SetOverlayCurves(std::vector<GraphOverlayCurve> curves) {
    m_Overlays = std::move(curves);
    update();
}

void CFStatic::TimerTick() {
    int bandIndex = 0;
    int channelId = 0;
    if (m_controller.Tick(bandIndex, channelId)) emit bandChanged(bandIndex, channelId);
}

// ---------------------------------------------------------------------------------------------
// Mouse

namespace {
QPoint PointerOf(const QMouseEvent* event) {
    const QPointF p = event->position();
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}
} // namespace

void CFStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The widget keeps the mouse while the button is held (Qt's implicit grab).
    setFocus(Qt::MouseFocusReason);
    const QPoint p = PointerOf(event);
    m_controller.ButtonDown(p.x(), p.y());
}

void CFStatic::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = PointerOf(event);
    if (m_controller.MouseMove(p.x(), p.y())) update();
    UpdateCursor();
}

void CFStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_controller.ButtonUp();
    UpdateCursor();
}

void CFStatic::wheelEvent(QWheelEvent* event) {
    // A touchpad sends parts of a mouse's notch, which add up to notches.
    const QPoint delta = event->angleDelta();
    m_nWheelRest += delta.y() != 0 ? delta.y() : delta.x();
    const int notches = m_nWheelRest / kWheelNotch;
    m_nWheelRest -= notches * kWheelNotch;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (notches != 0 && m_controller.Wheel(notches, mods & Qt::ShiftModifier, mods & Qt::ControlModifier)) update();
    event->accept();
}

void CFStatic::keyPressEvent(QKeyEvent* event) {
    const int fine = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    bool changed = false;
    switch (event->key()) {
    case Qt::Key_Left: changed = m_controller.StepFocusBand(-1, 0); break;
    case Qt::Key_Right: changed = m_controller.StepFocusBand(1, 0); break;
    case Qt::Key_Up: changed = m_controller.StepFocusBand(0, fine); break;
    case Qt::Key_Down: changed = m_controller.StepFocusBand(0, -fine); break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (changed) update();
    event->accept();
}

void CFStatic::UpdateCursor() {
    const Qt::CursorShape wanted = m_controller.IsHover() ? Qt::SizeAllCursor : Qt::ArrowCursor;
    if (cursor().shape() != wanted) setCursor(wanted);
}

void CFStatic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_controller.Resize(width(), height());
}

// ---------------------------------------------------------------------------------------------
// Painting

void CFStatic::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    Paint(painter);
}

void CFStatic::Paint(QPainter& painter) {
    const QSize size(m_controller.ClientRect().Width(), m_controller.ClientRect().Height());
    // The pixel ratio of the device really painted on (an image handed to render() has its own).
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = device ? device->devicePixelRatioF() : devicePixelRatioF();

    const bool edited = m_controller.IsEditing();
    painter.drawImage(QPointF(0, 0),
                      m_layers.Base(size, ratio, edited, [this](QPainter& p) { PaintFrameAndLabels(p); }));
    PaintHighlight(painter);

    // Bottom first: the channels' curves, then the edited one again on top. The edited channel's
    // own place in that order splits the other curves into two cached layers.
    const CChannelModel* list[CGraphController::MAX_DRAWN_CURVES];
    const int count = m_controller.CurvesToDraw(list);
    const CChannelModel* editedCurve = edited && count > 0 ? list[count - 1] : nullptr;
    const int others = editedCurve ? count - 1 : count;
    int split = others;
    for (int i = 0; editedCurve && i < others; ++i)
        if (list[i] == editedCurve) {
            split = i;
            break;
        }
    const std::vector<const CChannelModel*> below(list, list + split);
    const std::vector<const CChannelModel*> above(list + std::min(split + 1, others), list + others);
    const auto curve = [this](QPainter& p, const CChannelModel& channel) { PaintCurve(p, channel); };

    PaintGrid(painter);
    PaintOverlay(painter);
    painter.drawImage(QPointF(0, 0), m_layers.Lower(size, ratio, below, curve));
    if (editedCurve && split < others) PaintCurve(painter, *editedCurve);
    if (!above.empty()) painter.drawImage(QPointF(0, 0), m_layers.Upper(size, ratio, above, curve));
    if (editedCurve) PaintCurve(painter, *editedCurve);
    PaintBands(painter);
}

void CFStatic::PaintHighlight(QPainter& painter) const {
    // The shaded deviation of the focused band from 0 dB, under the grid.
    const CFilter* band = m_controller.FocusBand();
    if (!band) return;
    QPolygon polygon(POLYGON_SIZE);
    const GraphPoint* points = band->Points();
    for (int i = 0; i < POLYGON_SIZE; ++i) polygon.setPoint(i, points[i].x, points[i].y);
    painter.save();
    painter.setClipRect(ToQRect(m_controller.PlotRect()));
    painter.setPen(kHighlight);
    painter.setBrush(kHighlight);
    painter.drawPolygon(polygon);
    painter.restore();
}

void CFStatic::PaintFrameAndLabels(QPainter& painter) const {
    const GraphRect& client = m_controller.ClientRect();
    const GraphRect& plot = m_controller.PlotRect();
    painter.fillRect(ToQRect(client), kPlotBack);
    OutlineRect(painter, client, kLabelArea);

    GraphText labels[CGraphController::AXIS_LABEL_COUNT];
    m_controller.AxisLabels(labels);
    painter.setPen(kLabelArea);
    painter.setFont(font());
    for (const GraphText& label : labels)
        painter.drawText(QRect(label.x, label.y, kAxisLabelWidth, kAxisLabelHeight), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromLatin1(label.text));

    painter.fillRect(ToQRect(plot), kPlotBack);
    OutlineRect(painter, plot, m_controller.IsEditing() ? kFrameEdited : kFrameIdle);
}

void CFStatic::PaintGrid(QPainter& painter) const {
    const GraphRect& plot = m_controller.PlotRect();
    painter.setPen(QPen(kGrid, 1.0, Qt::SolidLine, Qt::FlatCap));
    // 30 Hz .. 10 kHz; 20 Hz is the frame itself.
    for (int i = 1; i < GraphScale::GRID_LINE_COUNT; ++i) {
        const qreal x = m_controller.GridX(i) + 0.5;
        painter.drawLine(QPointF(x, plot.top), QPointF(x, plot.bottom));
    }
    for (int k = 1; k <= CGraphController::LEVEL_LINE_COUNT; ++k) {
        const qreal y = m_controller.LevelLineY(k) + 0.5;
        painter.drawLine(QPointF(plot.left, y), QPointF(plot.right, y));
    }
}

void CFStatic::PaintCurve(QPainter& painter, const CChannelModel& channel) const {
    // 80 cubic segments through the 241 points: every third point ends a segment, the two between
    // are its control points.
    QPointF points[CURVE_SIZE];
    const GraphPointF* p = channel.PointsF();
    for (int i = 0; i < CURVE_SIZE; ++i) points[i] = QPointF(p[i].x, p[i].y);
    FillCurve(painter, CurveLine(points, CURVE_SIZE), kCurveWidth, {}, ToQRect(m_controller.PlotRect()),
              ToQColor(channel.GetDrawColour()));
}

void CFStatic::PaintOverlay(QPainter& painter) const {
    TuningChannel channel{};
    if (m_pTuning && EditedTuningChannel(m_controller, &channel)) {
        if (const GridResponse* measurement = m_pTuning->Measurement(channel)) {
            const CChannelModel& model = *m_controller.EditChannel();
            PaintOverlayCurve(painter, {measurement->db, kMeasured, kMeasuredWidth, Qt::SolidLine});
            if (m_pTuning->HasTarget(channel))
                PaintOverlayCurve(painter, {m_pTuning->Target(channel).db, kTarget, kMeasuredWidth, Qt::DotLine});
            // Recomputed on every frame, so it follows a band while it is dragged.
            PaintOverlayCurve(painter, {PredictedResponse(measurement->db, model), ToQColor(model.GetCurveColour()),
                                        kPredictedWidth, Qt::DashLine});
        }
    }
    for (const GraphOverlayCurve& curve : m_Overlays) PaintOverlayCurve(painter, curve);
}

void CFStatic::PaintOverlayCurve(QPainter& painter, const GraphOverlayCurve& curve) const {
    if (curve.style == Qt::NoPen) return;
    const PlotMapping& plot = m_controller.Plot();
    const double lowest = GraphScale::DB_TOP - GraphScale::DB_SPAN - kOverlayDbMargin;
    const double highest = GraphScale::DB_TOP + kOverlayDbMargin;
    QPointF points[CURVE_SIZE];
    for (int i = 0; i < CURVE_SIZE; ++i) {
        const double db = std::isnan(curve.db[i]) ? lowest : std::clamp(curve.db[i], lowest, highest);
        points[i] = QPointF(plot.XExact(FreqGrid[i]), plot.YExact(db));
    }
    FillCurve(painter, CurveLine(points, CURVE_SIZE), curve.width, DashesOf(curve.style), ToQRect(plot.Rect()),
              curve.colour);
}

void CFStatic::PaintBands(QPainter& painter) const {
    if (!m_controller.IsEditing()) return;
    const CKTVEQ& set = *m_controller.EditSet();
    painter.setFont(font());
    painter.setPen(kBandText);
    // Last to first, so the lower numbers end up on top where handles overlap.
    for (int i = set.GetSize() - 1; i >= 0; --i) {
        const CFilter& band = set.GetBand(i);
        const int align = AlignFlags(m_controller.HandleNumberAlign(band)) | Qt::AlignVCenter;
        painter.drawText(ToQRect(band.HandleRect()), align | Qt::TextDontClip,
                         QString::fromStdString(band.HandleNumberText(i)));
    }

    if (const CFilter* band = m_controller.MarkerBand()) {
        const QColor colour = ToQColor(m_controller.EditChannel()->GetCurveColour());
        OutlineRect(painter, band->LeftMarkerRect(), colour);
        OutlineRect(painter, band->RightMarkerRect(), colour);
    }

    if (const CFilter* band = m_controller.FocusBand()) {
        painter.setPen(kBandText);
        painter.drawText(ToQRect(band->LabelRect()), Qt::AlignCenter | Qt::TextDontClip,
                         QString::fromStdString(band->LabelText()));
    }
}
