/*
 * Computes the rectangles of a band's handle, value label and bandwidth markers from nothing but
 * the band's values and a PlotMapping. Handle offsets are worked out relative to the plot's
 * top-left corner and turned into window coordinates by HandleAt. Each label starts at its
 * handle's left and is stretched rightward by ReachRight, which pulls it back inside the right
 * edge. Peaking bands alone get two small marker squares just outside their band edges.
 */
#include "core/response/BandPlacement.h"

#include <algorithm>
#include <cmath>

using namespace BandLayout;

namespace {

GraphRect SquareAt(int cx, int cy, int half) { return {cx - half, cy - half, cx + half, cy + half}; }

// A handle's left offset inside the plot: centred on x, held within the overhang at both sides.
int HandleOffsetX(const PlotMapping& plot, int hz) {
    // With HANDLE_SIZE 16 and an overhang of 8, a band on the plot's left edge gives X - Left = 0,
    // so cx = -8 and the handle's centre sits on the edge; it never goes further left.
    int cx = std::max(plot.X(hz) - plot.Left() - HANDLE_OVERHANG, -HANDLE_OVERHANG);
    // On the right, the handle's right side reaches width + 8 at most, which again puts its centre
    // on the edge.
    if (cx + HANDLE_SIZE > plot.width + HANDLE_OVERHANG) cx = plot.width + HANDLE_OVERHANG - HANDLE_SIZE;
    return cx;
}

GraphRect HandleAt(const PlotMapping& plot, int cx, int cy) {
    return {cx + plot.Left(), cy + plot.Top(), cx + plot.Left() + HANDLE_SIZE, cy + plot.Top() + HANDLE_SIZE};
}

// Reaches right from the handle; at the plot's right edge it is held inside at a fixed width.
void ReachRight(const PlotMapping& plot, int reach, int heldWidth, GraphRect& label) {
    // The label's nominal width is the handle's 16 pixels plus reach: 166 for a peaking band.
    label.right = label.left + HANDLE_SIZE + reach;
    if (label.right > plot.Right()) {
        label.right = plot.Right();
        // A pulled-back label gets exactly heldWidth pixels ending at the plot's right edge,
        // wherever the handle is.
        label.left = label.right - heldWidth;
    }
}

void PlaceBandwidthMarkers(const PlotMapping& plot, int hz, double gainDb, double octaves, BandPlacement& place) {
    // A gain of exactly 0 dB counts with the boosts.
    const int my = gainDb >= 0.0 ? place.handle.CenterY() + MARKER_GAP : place.handle.CenterY() - MARKER_GAP;
    // One octave gives a spread of 2: a band at 1000 Hz puts its markers at 500 and 2000 Hz, each
    // moved a further 10 pixels outward.
    const double spread = std::exp2(octaves);
    place.rightMarker = SquareAt(plot.X(hz * spread) + MARKER_GAP, my, MARKER_HALF);
    place.leftMarker = SquareAt(plot.X(hz / spread) - MARKER_GAP, my, MARKER_HALF);
}

} // namespace

BandPlacement PlaceEqBand(const PlotMapping& plot, int hz, double gainDb, double octaves, bool peaking) {
    BandPlacement place;
    const int cx = HandleOffsetX(plot, hz);
    // Held inside at the top; below, the handle may stick out like at the sides.
    int cy = std::max(plot.Y(gainDb) - plot.Top() - HANDLE_OVERHANG, 0);
    // Below, the handle's bottom may reach height + 8.
    if (cy + HANDLE_SIZE > plot.height + HANDLE_OVERHANG) cy = plot.height + HANDLE_OVERHANG - HANDLE_SIZE;
    place.handle = HandleAt(plot, cx, cy);

    GraphRect& label = place.label;
    label.top = place.handle.top + LABEL_DROP;
    label.bottom = place.handle.bottom + LABEL_DROP;
    // When the dropped label would pass the plot's bottom, only its top moves up, to 15 below the
    // handle's top; its bottom stays put.
    if (label.bottom > plot.Bottom()) label.top = place.handle.top + LABEL_DROP_NEAR_BOTTOM;
    label.left = place.handle.left;
    if (peaking) ReachRight(plot, PEAKING_LABEL_REACH, PEAKING_LABEL_HELD_WIDTH, label);
    else ReachRight(plot, SHELF_LABEL_REACH, SHELF_LABEL_HELD_WIDTH, label);

    // Shelves leave both markers as the default rectangles.
    if (peaking) PlaceBandwidthMarkers(plot, hz, gainDb, octaves, place);
    return place;
}

BandPlacement PlaceCrossover(const PlotMapping& plot, int hz, bool highPass) {
    BandPlacement place;
    // The crossover's height comes from its fixed level alone and is not held inside the plot.
    const int cy = plot.Y(highPass ? HIGH_PASS_HANDLE_DB : LOW_PASS_HANDLE_DB) - plot.Top();
    place.handle = HandleAt(plot, HandleOffsetX(plot, hz), cy);
    GraphRect& label = place.label;
    label.top = place.handle.top - CROSSOVER_LABEL_RISE;
    label.bottom = place.handle.bottom + CROSSOVER_LABEL_DROP;
    label.left = place.handle.left;
    ReachRight(plot, CROSSOVER_LABEL_REACH, CROSSOVER_LABEL_HELD_WIDTH, label);
    return place;
}
