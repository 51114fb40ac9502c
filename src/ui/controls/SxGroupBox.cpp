#include "ui/controls/SxGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/controls/SharedStyle.h"

CSxGroupBox::CSxGroupBox(QWidget* parent, Qt::Alignment captionAlign) : QWidget(parent) {
    SetCaptionAlign(captionAlign);
}

void CSxGroupBox::SetText(const QString& text, bool redraw) {
    m_strText = text;
    if (redraw) update();
}

void CSxGroupBox::SetCaptionAlign(Qt::Alignment align) {
    // Left unless right or centre is asked for.
    if (align & Qt::AlignHCenter) m_align = Qt::AlignHCenter;
    else if (align & Qt::AlignRight) m_align = Qt::AlignRight;
    else m_align = Qt::AlignLeft;
    update();
}

void CSxGroupBox::SetCaptionColor(const QColor& colour) {
    m_captionColour = colour;
    update();
}

QFont CSxGroupBox::CaptionFont() const {
    QFont font = MakeSansFont(15, 700);
    font.setPointSize(10);
    return font;
}

void CSxGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    const bool caption = isEnabled() && !m_strText.isEmpty();
    const int textHeight = metrics.height();
    const int top = textHeight / 2;

    // Caption span along the top edge, with a small gap on both sides.
    int gapLeft = 0, gapRight = 0;
    if (caption) {
        const int textWidth = metrics.horizontalAdvance(m_strText);
        if (m_align == Qt::AlignRight) gapLeft = width() - kInset - textWidth;
        else if (m_align == Qt::AlignHCenter) gapLeft = (width() - textWidth) / 2;
        else gapLeft = kInset;
        gapRight = gapLeft + textWidth;
        gapLeft -= 2;
        gapRight += 2;
    }

    auto frame = [&](const QColor& colour, int shift) {
        painter.setPen(colour);
        const int left = shift, right = width() - 2 + shift, y = top + shift, bottom = height() - 2 + shift;
        if (caption) {
            painter.drawLine(left, y, gapLeft, y);
            painter.drawLine(gapRight, y, right, y);
        } else {
            painter.drawLine(left, y, right, y);
        }
        painter.drawLine(left, y, left, bottom);
        painter.drawLine(right, y, right, bottom);
        painter.drawLine(left, bottom, right, bottom);
    };
    // Etched: the shadow line, then the highlight one pixel down and to the right.
    frame(palette().color(QPalette::Dark), 0);
    frame(palette().color(QPalette::Light), 1);

    if (caption) {
        painter.setFont(font);
        painter.setPen(m_captionColour);
        painter.drawText(QRect(gapLeft + 2, 0, gapRight - gapLeft - 4, textHeight), Qt::AlignCenter, m_strText);
    }
}
