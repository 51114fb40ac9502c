/*
 * Keeps three images of the response graph and repaints one only when what it shows differs from
 * what it was last painted from. The opaque base is checked against logical size, pixel ratio and
 * the edited flag. Each transparent curve layer is also checked against one key per curve: the
 * channel pointer, its draw colour and a bitwise copy of its points, taken by KeysOf each time the
 * layer is repainted. The painting itself comes in as a callback, so the cache compares and stores
 * but never decides how anything is drawn.
 */
#include "ui/graph/GraphLayerCache.h"

#include <QPainter>
#include <cstring>

#include "core/channels/ChannelModel.h"

// Keys follow the list order, and Matches compares them position by position, so the same curves
// in a new order count as a change.
std::vector<CGraphLayerCache::CurveKey> CGraphLayerCache::KeysOf(const std::vector<const CChannelModel*>& curves) {
    std::vector<CurveKey> keys(curves.size());
    for (std::size_t i = 0; i < curves.size(); ++i) {
        keys[i].channel = curves[i];
        keys[i].colour = curves[i]->GetDrawColour();
        // The whole array of CURVE_SIZE points is copied, so any later change to the channel's
        // points fails the memcmp in Matches.
        std::memcpy(keys[i].points.data(), curves[i]->PointsF(), sizeof(GraphPointF) * CURVE_SIZE);
    }
    return keys;
}

QImage CGraphLayerCache::NewImage(QSize size, qreal ratio, bool opaque) {
    // The buffer has size × ratio device pixels, e.g. 800 × 200 at ratio 1.5 gives 1200 × 300.
    // Setting the ratio lets the callbacks keep painting in logical coordinates.
    QImage image(size * ratio, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(opaque ? Qt::black : Qt::transparent);
    return image;
}

bool CGraphLayerCache::Layer::Matches(QSize size, qreal ratio, const std::vector<const CChannelModel*>& list) const {
    // deviceIndependentSize is the pixel size divided by the ratio, rounded back by toSize, so it
    // compares against the logical size the caller asked for.
    if (image.isNull() || image.deviceIndependentSize().toSize() != size || image.devicePixelRatio() != ratio ||
        curves.size() != list.size())
        return false;
    // Bitwise: a curve that moved by any amount is painted again.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CurveKey& key = curves[i];
        if (key.channel != list[i] || !(key.colour == list[i]->GetDrawColour()) ||
            std::memcmp(key.points.data(), list[i]->PointsF(), sizeof(GraphPointF) * CURVE_SIZE) != 0)
            return false;
    }
    return true;
}

const QImage& CGraphLayerCache::Base(QSize size, qreal ratio, bool edited, const Painter& paint) {
    // The edited flag is part of the test because the plot frame's colour depends on it.
    if (m_base.isNull() || m_base.deviceIndependentSize().toSize() != size || m_base.devicePixelRatio() != ratio ||
        m_bBaseEdited != edited) {
        m_base = NewImage(size, ratio, true);
        m_bBaseEdited = edited;
        QPainter painter(&m_base);
        paint(painter);
    }
    return m_base;
}

const QImage& CGraphLayerCache::Curves(Layer& layer, QSize size, qreal ratio,
                                       const std::vector<const CChannelModel*>& curves,
                                       const CurvePainter& paintCurve) {
    if (!layer.Matches(size, ratio, curves)) {
        // The old buffer is cleared rather than replaced while the size holds: a fresh image of
        // this size costs page faults on every frame of a repaint that changes every curve.
        if (layer.image.isNull() || layer.image.deviceIndependentSize().toSize() != size ||
            layer.image.devicePixelRatio() != ratio)
            layer.image = NewImage(size, ratio, false);
        else layer.image.fill(Qt::transparent);
        // The keys come from the same list that is painted next, so the next Matches compares
        // against exactly what this image shows.
        layer.curves = KeysOf(curves);
        QPainter painter(&layer.image);
        // Curves are painted in list order, so later ones cover earlier ones.
        for (const CChannelModel* curve : curves) paintCurve(painter, *curve);
    }
    return layer.image;
}

const QImage& CGraphLayerCache::Lower(QSize size, qreal ratio, const std::vector<const CChannelModel*>& curves,
                                      const CurvePainter& paintCurve) {
    return Curves(m_lower, size, ratio, curves, paintCurve);
}

const QImage& CGraphLayerCache::Upper(QSize size, qreal ratio, const std::vector<const CChannelModel*>& curves,
                                      const CurvePainter& paintCurve) {
    return Curves(m_upper, size, ratio, curves, paintCurve);
}
