// Where the response plot sits in the graph window and how frequency and level map to its
// pixels. Only the plot's size varies: its top-left corner is fixed by the window's axis margins,
// so two mappings of the same size place everything alike wherever their rectangle came from.
#pragma once

#include "core/response/GraphScale.h"

struct PlotMapping {
    int width = 0;
    int height = 0;

    // The size of a plot rectangle; its position is not used.
    static PlotMapping Of(const GraphRect& plot) { return {plot.Width(), plot.Height()}; }

    int Left() const { return GraphScale::PLOT_LEFT; }
    int Top() const { return GraphScale::PLOT_TOP; }
    int Right() const { return Left() + width; }
    int Bottom() const { return Top() + height; }
    GraphRect Rect() const { return {Left(), Top(), Right(), Bottom()}; }

    // Window pixels of a frequency and a level (see GraphScale for the rounding).
    int X(double hz) const { return GraphScale::x(hz, width); }
    double XExact(double hz) const { return GraphScale::xExact(hz, width); }
    int Y(double dB) const { return GraphScale::y(dB, height); }
    double YExact(double dB) const { return GraphScale::yExact(dB, height); }

    // The frequency (20..20000 Hz, whole hertz) and the level under a window pixel.
    int FrequencyAt(int px) const { return GraphScale::FreqFromX(px - Left(), width); }
    double LevelAt(int py) const { return GraphScale::LevelFromY(py - Top(), height); }

    bool operator==(const PlotMapping&) const = default;
};
