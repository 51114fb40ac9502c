#include "ui/controls/BitmapSlider.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/controls/SharedStyle.h"

namespace {

// Ratio between neighbouring frequency positions: 240 positions span 20 Hz .. 20 kHz.
const double kFrequencyBase = std::pow(1000.0, 1.0 / 240.0);

// Positions whose frequency on the plain scale falls just short of a range's end: in its snap
// mode the position reads the end itself, so the fader reaches it. upperEnd: it ends a range.
struct Snap {
    int mode, pos, hz;
    bool upperEnd;
};
constexpr Snap kSnaps[] = {{1, 135, 1000, true},  {2, 191, 5000, false}, {3, 159, 2000, true},
                           {4, 159, 2000, false}, {5, 55, 100, true},    {6, 111, 500, true}};
constexpr int kDefaultThumbAlong = 12;

} // namespace

CBitmapSlider::CBitmapSlider(QWidget* parent, int controlId) : QWidget(parent), m_nControlId(controlId) {
    setFocusPolicy(Qt::StrongFocus);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &CBitmapSlider::OnTick);
}

QSize CBitmapSlider::sizeHint() const { return m_bVertical ? QSize(28, 100) : QSize(120, 20); }

void CBitmapSlider::SetRange(int min, int max, bool redraw) {
    m_nMin = min;
    m_nMax = max;
    m_nPos = min;
    if (redraw) update();
}

void CBitmapSlider::SetRangeMin(int min, bool redraw) {
    m_nMin = min;
    if (redraw) update();
}

void CBitmapSlider::SetRangeMax(int max, bool redraw) {
    m_nMax = max;
    if (redraw) update();
}

void CBitmapSlider::SetPos(int pos) {
    // Max first, then min: with min above max the result is min.
    if (pos > m_nMax) pos = m_nMax;
    if (pos < m_nMin) pos = m_nMin;
    m_nPos = pos;
    update();
}

void CBitmapSlider::SetVertical(bool vertical) {
    m_bVertical = vertical;
    update();
}

void CBitmapSlider::SetMargin(int left, int top, int right, int bottom) {
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
    update();
}

void CBitmapSlider::SetThumbSize(int width, int height) {
    m_nThumbWidth = std::max(0, width);
    m_nThumbHeight = std::max(0, height);
    update();
}

int CBitmapSlider::ThumbWidth() const {
    if (m_nThumbWidth > 0) return std::min(m_nThumbWidth, std::max(1, width()));
    if (!m_bVertical) return std::min(kDefaultThumbAlong, std::max(1, width()));
    return std::max(1, width() - m_nMarginLeft - m_nMarginRight);
}

int CBitmapSlider::ThumbHeight() const {
    if (m_nThumbHeight > 0) return std::min(m_nThumbHeight, std::max(1, height()));
    if (m_bVertical) return std::min(kDefaultThumbAlong, std::max(1, height()));
    return std::max(1, height() - m_nMarginTop - m_nMarginBottom);
}

void CBitmapSlider::SetActiveTint(bool on) {
    m_bActiveTint = on;
    update();
}

void CBitmapSlider::Enable(bool enabled) {
    m_bEnabled = enabled;
    if (!enabled && (m_bDragging || m_tick.isActive())) {
        m_tick.stop();
        m_bDragging = false;
        // A move the owner has not heard of yet is reported now, so its value is not lost.
        if (m_bMovedSinceTick) Post(WM_FADER_MOVED);
        m_bMovedSinceTick = false;
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// Geometry

int CBitmapSlider::UsableLength() const {
    return m_bVertical ? height() - m_nMarginTop - m_nMarginBottom - ThumbHeight()
                       : width() - m_nMarginLeft - m_nMarginRight - ThumbWidth();
}

int CBitmapSlider::PixelOfPosition(int pos) const {
    const int length = UsableLength();
    const int span = m_nMax - m_nMin;
    int offset = 0;
    // An empty range or a fader shorter than its thumb keeps the thumb at the near end.
    if (span != 0 && length > 0) {
        offset = m_bVertical ? static_cast<int>(static_cast<double>(pos - m_nMin) / span * length)
                             : static_cast<int>(static_cast<double>(length) * (pos - m_nMin) / span);
    }
    return NearMargin() + ThumbAlongAxis() / 2 + offset;
}

int CBitmapSlider::PositionOfPixel(int pixel) const {
    const int length = UsableLength();
    if (length <= 0) return m_nMin;
    const double value =
        m_nMin + static_cast<double>(pixel - NearMargin() - ThumbAlongAxis() / 2) / length * (m_nMax - m_nMin);
    return static_cast<int>(value);
}

int CBitmapSlider::AxisCoordinate(const QPointF& point) const {
    return static_cast<int>(std::floor(m_bVertical ? point.y() : point.x()));
}

int CBitmapSlider::ClampToTravel(int t) const {
    const int half = ThumbAlongAxis() / 2;
    const int low = half + NearMargin();
    const int high = AxisSize() - FarMargin() - half;
    if (t > high) t = high;
    if (t < low) t = low;
    return t;
}

// ---------------------------------------------------------------------------------------------
// Notifications

void CBitmapSlider::Post(int message) {
    const int id = m_nControlId;
    const int pos = m_nPos;
    QMetaObject::invokeMethod(
        this,
        [this, message, id, pos] {
            if (message == WM_FADER_MOVING) emit faderMoving(id, pos);
            else emit faderMoved(id, pos);
        },
        Qt::QueuedConnection);
}

void CBitmapSlider::OnTick() {
    if (m_bMovedSinceTick) {
        Post(WM_FADER_MOVING);
        m_bMovedSinceTick = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void CBitmapSlider::ClickStep(int coordinate) {
    if (!m_bDragging || !m_bEnabled) return;
    const int t = ClampToTravel(coordinate - m_nDragOffset);
    const int centre = PixelOfPosition(m_nPos);
    if (t == centre) return;
    // One step toward the press, judged by pixels so a press just beside the thumb never moves
    // it the other way when several positions share a pixel.
    m_bDragging = false;
    MoveByUser(t < centre ? m_nPos - 1 : m_nPos + 1);
}

void CBitmapSlider::MoveByUser(int pos) {
    const int before = m_nPos;
    SetPos(pos);
    if (m_nPos != before) m_bMovedSinceTick = true;
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_bEnabled) return;
    setFocus(Qt::MouseFocusReason);
    m_bDragging = true;
    const int press = AxisCoordinate(event->position());
    const int centre = PixelOfPosition(m_nPos);
    const int half = ThumbAlongAxis() / 2;
    m_nDragOffset = std::abs(press - centre) <= half ? press - centre : 0;
    ClickStep(press);
    m_tick.start();
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_bDragging || !m_bEnabled) return;
    const int t = ClampToTravel(AxisCoordinate(event->position()) - m_nDragOffset);
    if (t == PixelOfPosition(m_nPos)) return;
    MoveByUser(PositionOfPixel(t));
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_bEnabled) return;
    update();
    if (m_bDragging) {
        if (m_bFrequencyMode) ClickStep(AxisCoordinate(event->position()));
        Post(WM_FADER_MOVED);
    } else if (m_bMovedSinceTick) {
        // A step beside the thumb released before the first tick is still reported.
        Post(WM_FADER_MOVED);
    }
    m_bDragging = false;
    m_bMovedSinceTick = false;
    m_tick.stop();
}

// ---------------------------------------------------------------------------------------------
// Keys and wheel

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool navigation = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
                            key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right ||
                            key == Qt::Key_Down;
    if (!m_bEnabled) {
        event->accept(); // swallowed
        return;
    }
    if (!navigation) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_PageUp: SetPos(m_nPos - m_nPageSize); break;
    case Qt::Key_PageDown: SetPos(m_nPos + m_nPageSize); break;
    case Qt::Key_End: SetPos(m_nMax); break;
    case Qt::Key_Home: SetPos(m_nMin); break;
    case Qt::Key_Up: SetPos(m_bVertical ? m_nPos - 1 : m_nPos + 1); break;
    case Qt::Key_Down: SetPos(m_bVertical ? m_nPos + 1 : m_nPos - 1); break;
    default: break; // Left and Right do not move the fader but still report
    }
    Post(WM_FADER_MOVED);
    event->accept();
}

void CBitmapSlider::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!m_bEnabled) return;
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const int sum = std::clamp(static_cast<int>(m_nWheelAccumulator) + delta, -120, 120);
    m_nWheelAccumulator = static_cast<std::int16_t>(sum);
    if (m_bVertical) {
        if (m_nWheelAccumulator == -120 || m_nWheelAccumulator == 120) {
            SetPos(m_nWheelAccumulator < 0 ? m_nPos + 1 : m_nPos - 1);
            m_nWheelAccumulator = 0;
        }
        Post(WM_FADER_MOVED);
    } else if (m_nWheelAccumulator == -120 || m_nWheelAccumulator == 120) {
        SetPos(m_nWheelAccumulator < 0 ? m_nPos - 1 : m_nPos + 1);
        m_nWheelAccumulator = 0;
        Post(WM_FADER_MOVED);
    }
}

// ---------------------------------------------------------------------------------------------
// Frequency scale

int CBitmapSlider::FrequencyToPosition(int hz) {
    if (hz <= 0) return std::numeric_limits<int>::min(); // below every range; the caller clamps
    return static_cast<int>(std::log(hz / 20.0) / std::log(kFrequencyBase));
}

int CBitmapSlider::PositionToFrequency(int pos, int snapMode) {
    int f = pos >= 239 ? 20000 : static_cast<int>(20.0 * std::pow(kFrequencyBase, pos));
    for (const Snap& snap : kSnaps)
        if (snap.mode == snapMode && snap.pos == pos) f = snap.hz;
    return f;
}

CBitmapSlider::FrequencySpan CBitmapSlider::SpanOf(const FrequencyLimits& limits) {
    FrequencySpan span;
    if (limits.minHz > FREQ_MIN) span.minPos = FrequencyToPosition(limits.minHz);
    if (limits.maxHz < FREQ_MAX) span.maxPos = FrequencyToPosition(limits.maxHz);
    for (const Snap& snap : kSnaps) {
        if (snap.hz != (snap.upperEnd ? limits.maxHz : limits.minHz)) continue;
        (snap.upperEnd ? span.maxPos : span.minPos) = snap.pos;
        span.snapMode = snap.mode;
    }
    return span;
}

void CBitmapSlider::SetFrequency(int hz) {
    m_bFrequencyMode = true;
    SetPos(FrequencyToPosition(hz));
}

int CBitmapSlider::GetFrequency() const { return PositionToFrequency(m_nPos, m_nSnapMode); }

// ---------------------------------------------------------------------------------------------
// Painting

void CBitmapSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const int thumbW = ThumbWidth();
    const int thumbH = ThumbHeight();
    const int centre = PixelOfPosition(m_nPos);
    const int travelStart = NearMargin() + ThumbAlongAxis() / 2;
    const int travelEnd = travelStart + std::max(0, UsableLength());
    // The channel runs along the middle of the thumb's cross extent.
    const qreal cross = m_bVertical ? m_nMarginLeft + thumbW / 2.0 : m_nMarginTop + thumbH / 2.0;
    constexpr qreal kGroove = 5.0;

    auto along = [this, cross](qreal from, qreal to, qreal thickness) {
        return m_bVertical ? QRectF(cross - thickness / 2, from, thickness, to - from)
                           : QRectF(from, cross - thickness / 2, to - from, thickness);
    };

    // Recessed channel: dark slot with a light lower/right lip.
    const QRectF slot = along(travelStart - 3, travelEnd + 3, kGroove);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 252, 170));
    painter.drawRoundedRect(slot.translated(0.5, 0.5).adjusted(0, 0, 0.5, 0.5), 2, 2);
    painter.setBrush(QColor(56, 58, 66));
    painter.drawRoundedRect(slot, 2, 2);
    painter.setBrush(QColor(20, 21, 26));
    painter.drawRoundedRect(slot.adjusted(0.5, 0.5, -1, -1), 1.5, 1.5);

    if (m_bEnabled && m_bActiveTint) {
        // The value's side: left of the thumb on horizontal faders, below it on the (inverted)
        // vertical level faders.
        const QRectF lit =
            m_bVertical ? along(centre, travelEnd + 2, kGroove - 2) : along(travelStart - 2, centre, kGroove - 2);
        painter.setBrush(SkinColour::kFaderTint);
        painter.drawRoundedRect(lit, 1.5, 1.5);
    }

    if (!m_bEnabled) return; // a disabled fader shows its channel without a thumb

    const QRectF thumb = m_bVertical ? QRectF(m_nMarginLeft, centre - thumbH / 2, thumbW, thumbH)
                                     : QRectF(centre - thumbW / 2, m_nMarginTop, thumbW, thumbH);
    const QRectF body = thumb.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), m_bVertical ? body.bottomLeft() : body.topRight());
    const bool active = m_bDragging;
    fill.setColorAt(0.0, active ? QColor(252, 252, 255) : QColor(236, 237, 241));
    fill.setColorAt(0.5, active ? QColor(222, 226, 236) : QColor(208, 210, 218));
    fill.setColorAt(1.0, active ? QColor(190, 196, 210) : QColor(168, 170, 180));
    painter.setPen(QPen(QColor(70, 72, 82), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, 2, 2);

    // Grip line across the thumb at its centre.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_bVertical) {
        const int y = centre;
        const int x0 = static_cast<int>(thumb.left()) + 3, x1 = static_cast<int>(thumb.right()) - 3;
        painter.setPen(QColor(40, 42, 50));
        painter.drawLine(x0, y - 1, x1, y - 1);
        painter.setPen(QColor(255, 255, 255));
        painter.drawLine(x0, y, x1, y);
    } else {
        const int x = centre;
        const int y0 = static_cast<int>(thumb.top()) + 3, y1 = static_cast<int>(thumb.bottom()) - 3;
        painter.setPen(QColor(40, 42, 50));
        painter.drawLine(x - 1, y0, x - 1, y1);
        painter.setPen(QColor(255, 255, 255));
        painter.drawLine(x, y0, x, y1);
    }
}
