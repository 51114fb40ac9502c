/*
 * Draws eight stacked segments over a frame colour and lights them from a numeric meter code.
 * SetLevel turns the code into a set of lit segments and repaints only when that set changes.
 * SetupGeometry and SegmentRect place the segments using the widget's current height.
 */
#include "ui/controls/LevelMeter.h"

#include <QPainter>

#include "ui/controls/SharedStyle.h"

CLevelMeter::CLevelMeter(QWidget* parent) : QWidget(parent) {
    // Every segment starts lit and stays that way until the first SetLevel.
    m_lit.fill(true);
    SetupGeometry();
}

// Integer division: a height of 50 gives 6, so the eight segments cover the bottom 48 rows and the
// top rows show only the frame.
void CLevelMeter::SetupGeometry() { m_nSegmentHeight = height() / kSegments; }

void CLevelMeter::resizeEvent(QResizeEvent* event) {
    // Keeps the segments matching the size when an owner resizes after set-up.
    SetupGeometry();
    QWidget::resizeEvent(event);
}

bool CLevelMeter::IsLit(int segment) const {
    return segment >= 0 && segment < kSegments && m_lit[static_cast<std::size_t>(segment)];
}

QRect CLevelMeter::SegmentRect(int segment) const {
    const int bottom = height() - segment * m_nSegmentHeight;
    // Deflated by one pixel on the left, top and right.
    return QRect(1, bottom - m_nSegmentHeight + 1, width() - 2, m_nSegmentHeight - 1);
}

void CLevelMeter::SetLevel(int value) {
    std::array<bool, kSegments> lit{};
    if (value == 0 || value == 1) {
        // none lit
    } else if (value >= 2 && value <= 7) {
        // Codes 2 to 7 light that many segments from the bottom: code 3 lights segments 0, 1 and
        // 2.
        for (int i = 0; i < value; ++i) lit[static_cast<std::size_t>(i)] = true;
    } else if (value == 8) {
        for (int i = 0; i <= 6; ++i) lit[static_cast<std::size_t>(i)] = true;
    } else if (value == 16 || value == 17) {
        lit[7] = true;
    } else if (value >= 18 && value <= 21) {
        // Codes 18 to 21 light segments 0 through value - 17 plus the top one: code 18 lights
        // segments 0, 1 and 7.
        for (int i = 0; i <= value - 17; ++i) lit[static_cast<std::size_t>(i)] = true;
        lit[7] = true;
    } else if (value >= 22 && value <= 25) {
        lit.fill(true);
    } else {
        return;
    }
    // An unchanged set skips the repaint.
    if (lit == m_lit) return;
    m_lit = lit;
    update();
}

void CLevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SkinColour::kMeterFrame);
    for (int i = 0; i < kSegments; ++i) {
        const bool lit = m_lit[static_cast<std::size_t>(i)];
        const QColor colour = !lit                 ? SkinColour::kMeterUnlit
                              : i == kSegments - 1 ? SkinColour::kMeterTop
                                                   : SkinColour::kMeterLit;
        painter.fillRect(SegmentRect(i), colour);
    }
}
