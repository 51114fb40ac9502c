// The one painter of every skinned button face: a rounded rectangle with a soft vertical gradient,
// a darker 1 px border and the lettering centred on it.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

enum class SkinLook { Normal, Hover, Pressed, Disabled };

struct SkinFaceStyle {
    SkinLook look = SkinLook::Normal;
    bool on = false; // the "on" faces carry a lamp edge in the accent colour
    QColor accent;   // lamp colour of the "on" faces
};

// Paints the face into rect (device-independent pixels). Pressed faces are darker and their
// lettering moves one pixel right and down; disabled faces have grey lettering.
void PaintSkinButton(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const SkinFaceStyle& style);

// The offset of anything drawn on a face of this look (the pressed faces shift by one pixel).
QPointF SkinContentShift(SkinLook look);
// The colour of lettering and glyphs on a face of this look.
QColor SkinLetteringColour(SkinLook look);
