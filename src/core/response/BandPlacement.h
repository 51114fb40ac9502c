// Where a band's handle, its value label and its bandwidth markers go on the response plot: pure
// functions of the band's values and the plot mapping, so the layout needs neither a band object
// nor a window.
#pragma once

#include "core/response/GraphScale.h"
#include "core/response/PlotMapping.h"

// The layout numbers, in window pixels.
namespace BandLayout {
constexpr int HANDLE_SIZE = 16;
constexpr int HANDLE_OVERHANG = HANDLE_SIZE / 2; // a handle may stick out this far left, right and below
constexpr double HIGH_PASS_HANDLE_DB = -35.0;    // crossover handles sit on fixed levels, apart
constexpr double LOW_PASS_HANDLE_DB = -30.0;

// An EQ band's label hangs below its handle and reaches to the right; near the bottom its top
// rises, and at the right edge it is held inside the plot at a fixed width.
constexpr int LABEL_DROP = 25;
constexpr int LABEL_DROP_NEAR_BOTTOM = 15;
constexpr int PEAKING_LABEL_REACH = 150; // frequency, bandwidth and gain
constexpr int PEAKING_LABEL_HELD_WIDTH = 170;
constexpr int SHELF_LABEL_REACH = 90; // frequency and gain
constexpr int SHELF_LABEL_HELD_WIDTH = 116;
// A crossover's label spans its handle from above to below (it shows the frequency only).
constexpr int CROSSOVER_LABEL_RISE = 15;
constexpr int CROSSOVER_LABEL_DROP = 25;
constexpr int CROSSOVER_LABEL_REACH = 50;
constexpr int CROSSOVER_LABEL_HELD_WIDTH = 66;

// Bandwidth markers sit this far outside the band edges and below (boost) or above (cut) the
// handle's centre, so they never cover the handle.
constexpr int MARKER_GAP = 10;
constexpr int MARKER_HALF = 4;
} // namespace BandLayout

struct BandPlacement {
    GraphRect handle;
    GraphRect label;
    // Empty (nothing hits them) except on peaking bands.
    GraphRect leftMarker;
    GraphRect rightMarker;
};

// An EQ band at hz and gainDb (0 for a band that is off); peaking bands get bandwidth markers
// around the band edges hz / 2^octaves and hz * 2^octaves.
BandPlacement PlaceEqBand(const PlotMapping& plot, int hz, double gainDb, double octaves, bool peaking);
// A crossover's handle on its level at hz.
BandPlacement PlaceCrossover(const PlotMapping& plot, int hz, bool highPass);
