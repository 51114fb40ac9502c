#include "ui/controls/FontStatic.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/controls/SharedStyle.h"

CFontStatic::CFontStatic(QWidget* parent, bool rightAligned)
    : QWidget(parent), m_align(rightAligned ? Qt::AlignRight : Qt::AlignHCenter) {}

void CFontStatic::SetText(const QString& text) {
    m_strText = text;
    update();
}

void CFontStatic::SetLabel(const QString& text, int height, const QColor& colour, unsigned styleBits) {
    m_strText = text;
    m_nHeight = height;
    m_textColour = colour;
    if (styleBits & STYLE_CENTRE) m_align = Qt::AlignHCenter;
    else if (styleBits & STYLE_RIGHT) m_align = Qt::AlignRight;
    else if (styleBits & STYLE_LEFT) m_align = Qt::AlignLeft;
    else m_align = Qt::AlignHCenter;
    update();
}

void CFontStatic::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    update();
}

void CFontStatic::SetBackColor(const QColor& colour) {
    m_backColour = colour;
    m_bFillBack = true;
    update();
}

void CFontStatic::SetLeftAlign(bool left) {
    m_align = left ? Qt::AlignLeft : Qt::AlignHCenter;
    update();
}

void CFontStatic::SetRightAlign(bool right) {
    m_align = right ? Qt::AlignRight : Qt::AlignHCenter;
    update();
}

void CFontStatic::SetWeight(int weight) {
    m_nWeight = weight;
    update();
}

QFont CFontStatic::LabelFont() const { return MakeSansFont(m_nHeight, m_nWeight); }

QSize CFontStatic::sizeHint() const {
    const QFontMetrics metrics(LabelFont());
    return QSize(metrics.horizontalAdvance(m_strText) + 4, metrics.height() + 2);
}

void CFontStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_bFillBack) painter.fillRect(rect(), m_backColour);
    painter.setFont(LabelFont());
    painter.setPen(m_textColour);
    painter.drawText(rect(), static_cast<int>(m_align | Qt::AlignVCenter | Qt::TextSingleLine), m_strText);
}
