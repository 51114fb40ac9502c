#include "ui/controls/BaseTabCtrl.h"

#include <QPainter>
#include <algorithm>

CBaseTabCtrl::CBaseTabCtrl(QWidget* parent) : QWidget(parent) {}

void CBaseTabCtrl::SetBackgroundColor(const QColor& colour) {
    m_back = colour;
    update();
}

QColor CBaseTabCtrl::GetBackgroundColor() const {
    return m_back.isValid() ? m_back : palette().color(QPalette::Button);
}

void CBaseTabCtrl::SetDrawMode(int mode) {
    m_nDrawMode = std::clamp(mode, 0, 2);
    update();
}

QColor CBaseTabCtrl::TabColor() const { return GetBackgroundColor(); }

QColor CBaseTabCtrl::LightEdge() const {
    const QColor c = TabColor();
    auto up = [](int v) { return std::min(255, static_cast<int>(v * 1.5)); };
    return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

QColor CBaseTabCtrl::DarkEdge() const {
    const QColor c = TabColor();
    auto down = [](int v) { return static_cast<int>(v * 0.75); };
    return QColor(down(c.red()), down(c.green()), down(c.blue()));
}

void CBaseTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), GetBackgroundColor());
    const int r = width() - 1, b = height() - 1;
    painter.setPen(LightEdge());
    painter.drawLine(0, 0, r, 0);
    painter.drawLine(0, 0, 0, b);
    painter.setPen(DarkEdge());
    painter.drawLine(r, 0, r, b);
    painter.drawLine(0, b, r, b);
}
