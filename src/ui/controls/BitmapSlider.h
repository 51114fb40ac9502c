// The fader used for every volume, level, frequency and time setting. It knows only its integer
// position; the owner maps that to a parameter value. Every move is reported by a posted signal.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "core/response/FrequencyLimits.h"

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    // Notification codes, kept for owners that dispatch on them.
    static constexpr int WM_FADER_MOVING = 0x28D1;
    static constexpr int WM_FADER_MOVED = 0x28D2;
    static constexpr int kTickMs = 100;

    explicit CBitmapSlider(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_nControlId = id; }
    int GetControlId() const { return m_nControlId; }

    void SetRange(int min, int max, bool redraw = false);
    void SetRangeMin(int min, bool redraw = false);
    void SetRangeMax(int max, bool redraw = false);
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    void SetInvertedPos(int value) { SetPos(m_nMax - value); }
    int GetInvertedPos() const { return m_nMax - m_nPos; }
    void SetPageSize(int size) { m_nPageSize = size; }
    int GetPageSize() const { return m_nPageSize; }
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_bVertical; }
    void SetMargin(int left, int top, int right, int bottom);
    // Thumb size in pixels; 0 takes the default (12 px along the axis, the channel's width across).
    void SetThumbSize(int width, int height);
    int ThumbWidth() const;
    int ThumbHeight() const;
    // Whether the part of the channel on the value's side of the thumb is tinted.
    void SetActiveTint(bool on);
    void Enable(bool enabled);
    bool IsEnabled() const { return m_bEnabled; }
    bool IsDragging() const { return m_bDragging; }

    // Logarithmic frequency scale of positions 0..240 (80 per decade, 20 Hz at 0).
    void SetFrequency(int hz);
    int GetFrequency() const;
    void SetSnapMode(int mode) { m_nSnapMode = mode; }
    int GetSnapMode() const { return m_nSnapMode; }
    static int FrequencyToPosition(int hz);
    static int PositionToFrequency(int pos, int snapMode);
    static constexpr int FREQUENCY_TOP_POSITION = 240; // 20 kHz
    // The positions that reach a range of frequencies, and the snap mode that makes an end the
    // plain scale misses (100, 500, 1000, 2000, 5000 Hz) read exactly that frequency.
    struct FrequencySpan {
        int minPos = 0;
        int maxPos = FREQUENCY_TOP_POSITION;
        int snapMode = 0;
    };
    static FrequencySpan SpanOf(const FrequencyLimits& limits);

    // Geometry along the axis (pixels in widget coordinates).
    int PixelOfPosition(int pos) const;
    int PositionOfPixel(int pixel) const;

    QSize sizeHint() const override;

signals:
    // Both are posted: they arrive after the fader's own event handler has returned.
    void faderMoving(int controlId, int pos);
    void faderMoved(int controlId, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A move made with the mouse: reported at the next tick when the position changed.
    void MoveByUser(int pos);
    void OnTick();
    void ClickStep(int coordinate);
    void Post(int message);
    int UsableLength() const;
    int AxisCoordinate(const QPointF& point) const;
    int ClampToTravel(int t) const;
    int ThumbAlongAxis() const { return m_bVertical ? ThumbHeight() : ThumbWidth(); }
    int NearMargin() const { return m_bVertical ? m_nMarginTop : m_nMarginLeft; }
    int FarMargin() const { return m_bVertical ? m_nMarginBottom : m_nMarginRight; }
    int AxisSize() const { return m_bVertical ? height() : width(); }

    int m_nControlId;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 0;
    int m_nPageSize = 20;
    bool m_bVertical = true;
    bool m_bEnabled = true;
    bool m_bDragging = false;
    bool m_bMovedSinceTick = false;
    int m_nDragOffset = 0;
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    int m_nMarginLeft = 0;
    int m_nMarginTop = 0;
    int m_nMarginRight = 0;
    int m_nMarginBottom = 0;
    bool m_bActiveTint = true;
    bool m_bFrequencyMode = false;
    int m_nSnapMode = 0;
    std::int16_t m_nWheelAccumulator = 0;
    QTimer m_tick;
};
