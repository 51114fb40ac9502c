#include "ui/controls/SkinPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

struct FaceColours {
    QColor top, bottom, border;
};

FaceColours ColoursOf(SkinLook look) {
    switch (look) {
    case SkinLook::Hover: return {QColor(250, 250, 253), QColor(214, 217, 226), QColor(104, 108, 122)};
    case SkinLook::Pressed:
        // Darker and lit from below, so the face reads as pushed in.
        return {QColor(172, 174, 184), QColor(200, 202, 210), QColor(78, 80, 92)};
    case SkinLook::Disabled: return {QColor(222, 222, 224), QColor(206, 206, 209), QColor(150, 150, 156)};
    case SkinLook::Normal:
    default: return {QColor(238, 239, 243), QColor(198, 200, 209), QColor(96, 100, 114)};
    }
}

} // namespace

QPointF SkinContentShift(SkinLook look) { return look == SkinLook::Pressed ? QPointF(1, 1) : QPointF(0, 0); }

QColor SkinLetteringColour(SkinLook look) {
    return look == SkinLook::Disabled ? QColor(150, 150, 150) : QColor(24, 26, 32);
}

void PaintSkinButton(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const SkinFaceStyle& style) {
    if (rect.width() < 2 || rect.height() < 2) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    const FaceColours colours = ColoursOf(style.look);
    // Half-pixel inset keeps the 1 px border on whole device pixels at 100 % and sharp above it.
    const QRectF body = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(3.0, std::min(body.width(), body.height()) / 4.0);

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, colours.top);
    fill.setColorAt(1.0, colours.bottom);
    painter.setPen(QPen(colours.border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, radius, radius);

    if (style.on && style.look != SkinLook::Disabled) {
        // Lamp edge: a 2 px ring of the accent just inside the border, with a faint glow inside it.
        const QRectF ring = body.adjusted(1.5, 1.5, -1.5, -1.5);
        if (ring.width() > 1 && ring.height() > 1) {
            QColor glow = style.accent;
            glow.setAlpha(60);
            painter.setBrush(glow);
            painter.setPen(QPen(style.accent, 2.0));
            painter.drawRoundedRect(ring, std::max<qreal>(0.0, radius - 1), std::max<qreal>(0.0, radius - 1));
        }
    } else if (style.on) {
        QColor dim = style.accent;
        dim.setAlpha(110);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(dim, 1.0));
        painter.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius, radius);
    }

    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(SkinLetteringColour(style.look));
        painter.drawText(rect.translated(SkinContentShift(style.look)), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
}
