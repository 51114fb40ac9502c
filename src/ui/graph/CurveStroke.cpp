#include "ui/graph/CurveStroke.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSliceWidth = 128; // pixels; narrower slices cost more calls than they save

QPointF UnitNormal(QPointF from, QPointF to) {
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    if (length <= 0) return QPointF(0, -1);
    return QPointF(-d.y() / length, d.x() / length);
}

// A drawn stretch of the line with the offset of each vertex to the ribbon's edge.
struct Stretch {
    QPolygonF line;
    QPolygonF offset;
};

Stretch Widen(QPolygonF line, qreal halfWidth) {
    Stretch s;
    const int n = static_cast<int>(line.size());
    s.offset.resize(n);
    if (n >= 2) {
        // The mitre of the two segments at each vertex, held to twice the half width at sharp
        // turns.
        QPointF previous = UnitNormal(line[0], line[1]);
        s.offset[0] = previous * halfWidth;
        for (int i = 1; i < n; ++i) {
            const QPointF next = i + 1 < n ? UnitNormal(line[i], line[i + 1]) : previous;
            QPointF mitre = previous + next;
            const qreal length = std::hypot(mitre.x(), mitre.y());
            if (length < 1e-9) {
                mitre = next * halfWidth;
            } else {
                mitre /= length;
                mitre *= halfWidth / std::max(QPointF::dotProduct(mitre, next), 0.5);
            }
            s.offset[i] = mitre;
            previous = next;
        }
    }
    s.line = std::move(line);
    return s;
}

// The stretches of `line` the dash pattern draws.
std::vector<QPolygonF> Dashed(const QPolygonF& line, const std::vector<qreal>& dashes) {
    qreal pattern = 0;
    for (qreal d : dashes) pattern += std::max<qreal>(d, 0);
    if (dashes.size() < 2 || pattern <= 0) return {line};
    std::vector<QPolygonF> out;
    std::size_t dash = 0;
    qreal left = std::max<qreal>(dashes[0], 0); // of the current dash
    QPolygonF stretch;
    if (!line.isEmpty()) stretch.append(line[0]);
    for (int i = 1; i < line.size(); ++i) {
        QPointF from = line[i - 1];
        const QPointF to = line[i];
        qreal length = std::hypot(to.x() - from.x(), to.y() - from.y());
        while (length > left) {
            const QPointF cut = from + (to - from) * (left / length);
            const bool drawn = dash % 2 == 0;
            if (drawn) {
                stretch.append(cut);
                out.push_back(std::move(stretch));
            }
            stretch = QPolygonF();
            if (!drawn) stretch.append(cut);
            length -= left;
            from = cut;
            dash = (dash + 1) % dashes.size();
            left = std::max<qreal>(dashes[dash], 0);
        }
        left -= length;
        if (dash % 2 == 0) stretch.append(to);
    }
    if (dash % 2 == 0) out.push_back(std::move(stretch));
    return out;
}

} // namespace

QPolygonF CurveLine(const QPointF* p, int count) {
    QPolygonF line;
    if (count <= 0) return line;
    line.reserve(count);
    const auto add = [&line](QPointF q) {
        // A point level with the last two only lengthens their segment.
        const qsizetype n = line.size();
        if (n >= 2 && line[n - 1].y() == q.y() && line[n - 2].y() == q.y()) line[n - 1] = q;
        else line.append(q);
    };
    add(p[0]);
    for (int i = 0; i + 3 < count; i += 3) {
        const QPointF a = p[i], b = p[i + 1], c = p[i + 2], d = p[i + 3];
        add((8 * a + 12 * b + 6 * c + d) / 27.0); // t = 1/3
        add((a + 6 * b + 12 * c + 8 * d) / 27.0); // t = 2/3
        add(d);
    }
    return line;
}

void FillCurve(QPainter& painter, const QPolygonF& line, qreal width, const std::vector<qreal>& dashes,
               const QRect& clip, const QColor& colour) {
    if (line.size() < 2 || clip.isEmpty() || width <= 0) return;
    std::vector<Stretch> stretches;
    for (QPolygonF& part : Dashed(line, dashes))
        if (part.size() >= 2) stretches.push_back(Widen(std::move(part), width / 2));
    // How far a segment's outline reaches beyond its ends in x.
    const qreal reach = width;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int x0 = clip.left(); x0 <= clip.right(); x0 += kSliceWidth) {
        const int x1 = std::min(x0 + kSliceWidth, clip.right() + 1);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const Stretch& s : stretches) {
            // The segments whose outline reaches into the slice; x never decreases along a line.
            int first = -1;
            int last = -1;
            for (int i = 0; i + 1 < s.line.size(); ++i) {
                const qreal lo = std::min(s.line[i].x(), s.line[i + 1].x()) - reach;
                const qreal hi = std::max(s.line[i].x(), s.line[i + 1].x()) + reach;
                if (hi < x0 || lo > x1) continue;
                if (first < 0) first = i;
                last = i + 1;
            }
            if (first < 0) continue;
            // Right to left along the lower edge first: the rasterizer inserts its cells at the
            // head of a row's list.
            QPolygonF outline;
            outline.reserve(2 * (last - first + 1) + 1);
            for (int i = last; i >= first; --i) outline.append(s.line[i] - s.offset[i]);
            for (int i = first; i <= last; ++i) outline.append(s.line[i] + s.offset[i]);
            outline.append(outline.first());
            path.addPolygon(outline);
        }
        if (path.isEmpty()) continue;
        painter.setClipRect(QRect(x0, clip.top(), x1 - x0, clip.height()));
        painter.fillPath(path, colour);
    }
    painter.restore();
}
