/*
 * Draws a progress bar whose filled part reveals a banded gradient that runs from the start colour
 * at the low end to the end colour at the high end. Every setter stores its value and asks for a
 * repaint. paintEvent reads the range, position and colours, and gets the fill through
 * FilledLength and the label through PercentText. A position at or below the lower bound, or above
 * the upper bound, shows the bar empty, with no bands and no percentage text.
 */
#include "ui/controls/GradientProgressCtrl.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent) : QWidget(parent) {}

void CGradientProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    // Putting the position at lower leaves the bar empty, because ShowsEmpty treats a position
    // equal to lower as empty.
    m_nPos = lower;
    update();
}

void CGradientProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = m_nLower;
    upper = m_nUpper;
}

void CGradientProgressCtrl::SetPos(int pos) {
    m_nPos = pos;
    update();
}

void CGradientProgressCtrl::StepIt() {
    // With range 0..100 and step 10, position 95 steps to 105, which passes upper and goes back to
    // 0; position 90 steps to 100 and stays there.
    int next = m_nPos + m_nStep;
    if (next > m_nUpper) next = m_nLower; // wraps like the platform's bar
    SetPos(next);
}

void CGradientProgressCtrl::SetStartColor(const QColor& colour) {
    m_start = colour;
    update();
}
void CGradientProgressCtrl::SetEndColor(const QColor& colour) {
    m_end = colour;
    update();
}
void CGradientProgressCtrl::SetBkColor(const QColor& colour) {
    m_back = colour;
    update();
}
void CGradientProgressCtrl::SetTextColor(const QColor& colour) {
    m_text = colour;
    update();
}
void CGradientProgressCtrl::ShowPercent(bool show) {
    m_bPercent = show;
    update();
}
void CGradientProgressCtrl::SetVertical(bool vertical) {
    m_bVertical = vertical;
    update();
}

int CGradientProgressCtrl::FilledLength() const {
    if (ShowsEmpty()) return 0;
    const int full = m_bVertical ? height() : width();
    // pos / upper of the length; an upper bound of 0 (only with negative ranges) measures from lower.
    const double fraction = m_nUpper != 0 ? static_cast<double>(m_nPos) / m_nUpper
                                          : static_cast<double>(m_nPos - m_nLower) / (m_nUpper - m_nLower);
    // Example: range 0..100, position 50 and width 125 give 0.5 * 125 = 62.5, which truncates to
    // 62 pixels; the clamp keeps any fraction below 0 or above 1 inside the bar.
    return std::clamp(static_cast<int>(fraction * full), 0, full);
}

QString CGradientProgressCtrl::PercentText() const {
    // Equal bounds would divide by zero, so they report 0; %3.0f pads the number to three places
    // before the percent sign.
    if (m_nUpper == m_nLower) return QString::asprintf("%3.0f %%", 0.0);
    // Unlike FilledLength, the percentage counts from lower: range 20..120 at position 70 gives 50
    // * 100 / 100 = 50.
    return QString::asprintf("%3.0f %%", (m_nPos - m_nLower) * 100.0 / (m_nUpper - m_nLower));
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An invalid background colour falls back to the palette's button colour.
    const QColor back = m_back.isValid() ? m_back : palette().color(QPalette::Button);
    painter.fillRect(rect(), back);
    if (ShowsEmpty()) return;

    const int full = m_bVertical ? height() : width();
    const int filled = FilledLength();
    // There is one band per unit of the largest channel difference: the default red (255,0,0) to
    // blue (0,0,255) gives 255 bands, and equal colours give a single band.
    const int bands = std::max({1, std::abs(m_end.red() - m_start.red()), std::abs(m_end.green() - m_start.green()),
                                std::abs(m_end.blue() - m_start.blue())});
    // Bands divide the whole length, not just the filled part, so each pixel keeps its colour as
    // the bar fills.
    const double bandLength = static_cast<double>(full) / bands;
    for (int i = 0; i < bands; ++i) {
        const double from = i * bandLength;
        if (from >= filled) break;
        // The band reaching past the filled length is cut there; the rest keeps the background.
        const double to = std::min<double>((i + 1) * bandLength, filled);
        // Each channel uses integer arithmetic: with the defaults, band 127 is red 255 - 127 =
        // 128, green 0 and blue 127.
        const QColor colour(m_start.red() + i * (m_end.red() - m_start.red()) / bands,
                            m_start.green() + i * (m_end.green() - m_start.green()) / bands,
                            m_start.blue() + i * (m_end.blue() - m_start.blue()) / bands);
        // Vertical bars fill upward from the bottom edge, so a band's top is the height minus its
        // far end.
        const QRectF band =
            m_bVertical ? QRectF(0, height() - to, width(), to - from) : QRectF(from, 0, to - from, height());
        painter.fillRect(band, colour);
    }
    if (m_bPercent) {
        painter.setPen(m_text);
        // The percentage is drawn centred over the whole bar, across the filled and unfilled
        // parts.
        painter.drawText(rect(), Qt::AlignCenter, PercentText());
    }
}
