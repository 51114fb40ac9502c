// Pictures of the parts of the response graph that a drag of the edited channel does not change:
// the window with its axis labels and plot frame, and the other channels' curves, split where the
// edited channel's own curve lies among them. The grid is not kept: it is painted on every frame
// over the shaded band, with the measured curves over it and under the channels' curves. Each picture is kept for as long as
// everything it shows is unchanged (the curves are compared point by point), so a drag step only
// paints the edited channel and the band decorations over ready images.
#pragma once

#include <QImage>
#include <QSize>
#include <array>
#include <functional>
#include <vector>

#include "core/model/ChannelColour.h"
#include "core/response/Filter.h"
#include "core/response/GraphScale.h"

class CChannelModel;

class CGraphLayerCache {
public:
    using Painter = std::function<void(QPainter&)>;
    using CurvePainter = std::function<void(QPainter&, const CChannelModel&)>;

    // The window background, labels and frame: repainted by `paint` when the size, the pixel
    // ratio or the frame's state differ from the last time.
    const QImage& Base(QSize size, qreal ratio, bool edited, const Painter& paint);
    // The curves below the edited channel (all of them when none is edited), on a transparent
    // image.
    const QImage& Lower(QSize size, qreal ratio, const std::vector<const CChannelModel*>& curves,
                        const CurvePainter& paintCurve);
    // The curves above the edited channel's place, on a transparent image.
    const QImage& Upper(QSize size, qreal ratio, const std::vector<const CChannelModel*>& curves,
                        const CurvePainter& paintCurve);

private:
    struct CurveKey {
        const CChannelModel* channel = nullptr;
        ChannelColour colour;
        std::array<GraphPointF, CURVE_SIZE> points{};
    };
    struct Layer {
        QImage image;
        std::vector<CurveKey> curves;
        bool Matches(QSize size, qreal ratio, const std::vector<const CChannelModel*>& list) const;
    };
    static std::vector<CurveKey> KeysOf(const std::vector<const CChannelModel*>& curves);
    static QImage NewImage(QSize size, qreal ratio, bool opaque);
    const QImage& Curves(Layer& layer, QSize size, qreal ratio, const std::vector<const CChannelModel*>& curves,
                         const CurvePainter& paintCurve);

    QImage m_base;
    bool m_bBaseEdited = false;
    Layer m_lower;
    Layer m_upper;
};
