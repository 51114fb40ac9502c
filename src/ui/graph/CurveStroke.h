// Drawing the graph's curves, built here instead of by QPainter's general stroker.
//
// A curve is a Bezier chain through 241 points (every third point ends a segment, the two between
// are its control points). It is flattened at thirds of each segment, which on the graph's dense
// grid is finer than a pixel, and runs of equal height are merged so flat stretches cost one
// segment. The line is then widened into a filled ribbon (mitred joins, flat ends) and filled in
// vertical slices: the antialiasing rasterizer keeps the cells of each pixel row in a sorted list,
// so a long, nearly level outline costs it time in the square of its length, and a slice of the
// plot at a time keeps those lists short. Slices are clipped at whole pixels, so no seam shows.
#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRect>
#include <vector>

class QPainter;

// The flattened chain through points[0..count), count = 3 k + 1. x must not decrease.
QPolygonF CurveLine(const QPointF* points, int count);

// Fills `line` drawn `width` pixels wide inside `clip`. `dashes` alternates the lengths of drawn
// and skipped stretches in pixels along the line; empty draws it solid.
void FillCurve(QPainter& painter, const QPolygonF& line, qreal width, const std::vector<qreal>& dashes,
               const QRect& clip, const QColor& colour);
