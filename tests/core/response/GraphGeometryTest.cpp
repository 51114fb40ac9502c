// Pixel mappings, handle placement and the drag rules of a band on the response graph.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/response/Filter.h"
#include "core/response/GraphScale.h"
#include "core/response/ResponseTestSupport.h"

namespace {

using GraphScale::x;
using GraphScale::y;

// The frequency axis is logarithmic, with W / 3 pixels per decade from x = 35. So 20 Hz maps to
// 35, 200 Hz to 235 and 20000 Hz to 635, while 1000 Hz is 35 + 200 · log10(50) ≈ 374.79, truncated
// to 374. The level axis runs 5 pixels per dB down from 20 dB at y = 10, giving 110 for 0 dB and
// 310 for −40 dB; y(2.95) is 95.25 exactly and 95 as an integer.
TEST(GraphScaleTest, Mappings) {
    EXPECT_EQ(x(20, kPlotW), 35);
    EXPECT_EQ(x(200, kPlotW), 235);
    EXPECT_EQ(x(1000, kPlotW), 374);
    EXPECT_EQ(x(20000, kPlotW), 635);
    EXPECT_DOUBLE_EQ(GraphScale::xExact(200, kPlotW), 235.0);
    EXPECT_NEAR(GraphScale::xExact(1000, kPlotW), 374.79, 0.01);
    EXPECT_EQ(x(1000, 602), x(1000, 600)); // W div 3

    EXPECT_EQ(y(20, kPlotH), 10);
    EXPECT_EQ(y(0, kPlotH), 110);
    EXPECT_EQ(y(3, kPlotH), 95);
    EXPECT_EQ(y(-3, kPlotH), 125);
    EXPECT_EQ(y(-40, kPlotH), 310);
    EXPECT_EQ(y(21, kPlotH), 6); // -4.5 truncates toward zero
    EXPECT_EQ(y(2.95, kPlotH), 95);
    EXPECT_DOUBLE_EQ(GraphScale::yExact(2.95, kPlotH), 95.25);

    // The inverse mappings take offsets inside the plot. Offset 200 is one decade above 20 Hz,
    // offsets outside 0 to 600 are held to 20 and 20000 Hz, and a zero width gives 20 Hz.
    // LevelFromY starts at 20 dB and falls one dB every 5 pixels.
    EXPECT_EQ(GraphScale::FreqFromX(0, kPlotW), 20);
    EXPECT_EQ(GraphScale::FreqFromX(-50, kPlotW), 20);
    EXPECT_EQ(GraphScale::FreqFromX(200, kPlotW), 200);
    EXPECT_EQ(GraphScale::FreqFromX(600, kPlotW), 20000);
    EXPECT_EQ(GraphScale::FreqFromX(900, kPlotW), 20000);
    EXPECT_EQ(GraphScale::FreqFromX(100, 0), 20);
    EXPECT_DOUBLE_EQ(GraphScale::LevelFromY(0, kPlotH), 20.0);
    EXPECT_DOUBLE_EQ(GraphScale::LevelFromY(100, kPlotH), 0.0);
    EXPECT_DOUBLE_EQ(GraphScale::LevelFromY(300, kPlotH), -40.0);
}

// NaN, the infinities, zero, negative and tiny frequencies, and huge levels must still map to
// bounded integer pixels and to finite exact values. yExact must even fit in a float.
TEST(GraphScaleTest, ForeignValuesStayDefined) {
    for (double hz : {0.0, -5.0, 1e-300, 65535.0, double(NAN), double(INFINITY), -double(INFINITY)}) {
        EXPECT_LE(std::abs(x(hz, kPlotW)), 1000035) << hz;
        EXPECT_TRUE(std::isfinite(GraphScale::xExact(hz, kPlotW))) << hz;
    }
    for (double dB : {double(NAN), double(INFINITY), -double(INFINITY), 1e308, -1e308, -44000.0}) {
        EXPECT_LE(std::abs(y(dB, kPlotH)), 1000010) << dB;
        EXPECT_TRUE(std::isfinite(static_cast<float>(GraphScale::yExact(dB, kPlotH)))) << dB;
    }
}

std::unique_ptr<CFilter> Band(int hz, int gainStep, int type = FILTER_PEQ, GraphRect plot = TestPlot()) {
    auto f = std::make_unique<CFilter>();
    f->SetGraphSize(plot);
    f->SetType(type);
    f->SetFrequency(hz, false);
    f->SetGainIndex(gainStep);
    return f;
}

// A crossover on the test plot, with the kind and the EQ-band flag set before the type and the
// plot set before the frequency.
std::unique_ptr<CFilter> Xover(int type, int hz, int kind = CHANNEL_ORDINARY) {
    auto f = std::make_unique<CFilter>();
    f->SetChannelKind(kind);
    f->SetEqBand(false);
    f->SetType(type);
    f->SetGraphSize(TestPlot());
    f->SetFrequency(hz, false);
    return f;
}

// The handle is a 16-pixel square centred on (x(1000), y(+3 dB)) = (374, 95), which gives {366,
// 87, 382, 103}. The label starts at the handle's left edge, 9 pixels below it.
TEST(HandleGeometryTest, EqHandleSitsOnFrequencyAndGain) {
    auto band = Band(1000, 330);
    EXPECT_EQ(band->HandleRect(), (GraphRect{366, 87, 382, 103}));
    EXPECT_EQ(band->LabelRect(), (GraphRect{366, 112, 532, 128}));
    band->SetBandOff(true); // an off band sits on the 0 dB line
    EXPECT_EQ(band->HandleRect().CenterY(), y(0, kPlotH));

    // Held inside the plot at the left and top edges.
    EXPECT_EQ(Band(20, 330)->HandleRect().left, 27);
    auto small = Band(1000, 450, FILTER_PEQ, GraphRect{35, 10, 635, 70}); // 1 px per dB
    // On this 60-pixel-high plot, +15 dB centres at y = 10 + 5 = 15, so the handle top of 7 is
    // held at the plot top, 10.
    EXPECT_EQ(small->HandleRect().top, 10);
    // Near the bottom the label's top moves up.
    auto low = Band(1000, 0, FILTER_PEQ, GraphRect{35, 10, 635, 70});
    // −30 dB centres at 10 + 50 = 60, so the handle spans 52 to 68.
    EXPECT_EQ(low->HandleRect(), (GraphRect{366, 52, 382, 68}));
    EXPECT_EQ(low->LabelRect().top, 67);
    EXPECT_EQ(low->LabelRect().bottom, 93);
}

// A label that would run past the plot's right edge ends on that edge instead. The width depends
// on the type: a low shelf label at 1000 Hz is 106 wide, against 116 for a high shelf at 19585 Hz.
TEST(HandleGeometryTest, LabelsNearTheRightEdgeAreRightAligned) {
    struct Case {
        const char* what;
        std::unique_ptr<CFilter> band;
        int width;
    };
    Case cases[] = {
        {"peaking", Band(19585, 330), 170},
        {"shelf", Band(19585, 330, FILTER_HIGH_SHELF), 116},
        {"crossover", Xover(FILTER_LOW_PASS, 19585), 66},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.band->LabelRect().right, kPlotW + 35) << c.what;
        EXPECT_EQ(c.band->LabelRect().Width(), c.width) << c.what;
    }
    EXPECT_EQ(Band(1000, 330, FILTER_LOW_SHELF)->LabelRect().Width(), 106);
    EXPECT_EQ(Xover(FILTER_HIGH_PASS, 1000)->LabelRect().Width(), 66);
}

// With a 1.00-octave bandwidth at 1000 Hz the band edges are at 500 and 2000 Hz. Each 8-pixel
// marker sits 10 pixels outside its edge, so the right one is centred at x(2000) + 10 = 445. It
// sits 10 pixels below the handle centre for a boost (95 + 10 = 105) and 10 above it for a cut.
TEST(HandleGeometryTest, BandwidthMarkersOutsideTheBandEdges) {
    auto boost = Band(1000, 330);
    boost->SetBandwidthIndex(95);                                         // 1.00 octave
    EXPECT_EQ(boost->RightMarkerRect(), (GraphRect{441, 101, 449, 109})); // x(2000) + 10, 10 below
    EXPECT_EQ(boost->LeftMarkerRect(), (GraphRect{300, 101, 308, 109}));  // x(500) - 10
    auto cut = Band(1000, 270);
    cut->SetBandwidthIndex(95);
    EXPECT_EQ(cut->RightMarkerRect().CenterY(), cut->HandleRect().CenterY() - 10);
    // Shelves and crossovers have none, so nothing can hit one.
    EXPECT_EQ(Band(1000, 330, FILTER_LOW_SHELF)->RightMarkerRect(), GraphRect{});
    EXPECT_EQ(Xover(FILTER_HIGH_PASS, 1000)->LeftMarkerRect(), GraphRect{});
}

// A high-pass handle's top sits on the −35 dB line and a low-pass handle's top on the −30 dB line.
// The low-pass label reaches from 15 pixels above its handle to 25 below it.
TEST(HandleGeometryTest, CrossoverHandlesAtTheirLevels) {
    EXPECT_EQ(Xover(FILTER_HIGH_PASS, 1000)->HandleRect(), (GraphRect{366, y(-35, kPlotH), 382, y(-35, kPlotH) + 16}));
    EXPECT_EQ(Xover(FILTER_LOW_PASS, 1000)->HandleRect().top, y(-30, kPlotH));
    auto lp = Xover(FILTER_LOW_PASS, 1000);
    EXPECT_EQ(lp->LabelRect().top, lp->HandleRect().top - 15);
    EXPECT_EQ(lp->LabelRect().bottom, lp->HandleRect().bottom + 25);
}

// The polygon starts and ends on the 0 dB line at the plot edges. In between it holds one point
// per grid frequency at the truncated curve level, so p[i + 1] belongs to curve index i.
TEST(HandleGeometryTest, PolygonClosesOnTheZeroLine) {
    auto band = Band(1000, 360);
    const GraphPoint* p = band->Points();
    EXPECT_EQ(p[0], (GraphPoint{35, 110}));
    EXPECT_EQ(p[POLYGON_SIZE - 1], (GraphPoint{635, 110}));
    EXPECT_EQ(p[1].x, x(19.7, kPlotW));
    for (int i = 0; i < CURVE_SIZE; ++i) {
        ASSERT_EQ(p[i + 1].x, x(FreqGrid[i], kPlotW));
        ASSERT_EQ(p[i + 1].y, y(band->CurveAt(i), kPlotH));
    }
    // p[137] therefore carries curve index 136, which is 1000 Hz.
    EXPECT_EQ(p[137].y, y(6.0, kPlotH)); // the peak, on the plot's own 6 dB line
}

// The off band's handle lies on the 0 dB line, so a move 40 pixels right at that level changes
// only the frequency. Offset 414 − 35 = 379 gives 20 · 10^(379/200) ≈ 1570 Hz. The gain stays at
// step 300 and the band stays off, yet the drag still reports a change.
TEST(HandleDragTest, MovingAnOffBandSidewaysKeepsItOff) {
    auto band = Band(1000, 300);
    EXPECT_TRUE(band->DragHandle(band->HandleRect().CenterX() + 40, band->HandleRect().CenterY()));
    EXPECT_EQ(band->GetFrequency(), 1570);
    EXPECT_TRUE(band->IsOff());
    EXPECT_EQ(band->GetGainIndex(), 300);
}

// The level under the pointer becomes the gain. Offset 84 is 20 − 84/5 = 3.2 dB, step 332, and
// offset 101 is −0.2 dB, step 298. Levels above +15 or below −30 dB are held at steps 450 and 0,
// and exactly 0 dB switches the band off.
TEST(HandleDragTest, GainFollowsThePointerLevel) {
    struct Case {
        int py;   // pointer y offset inside the plot (5 px per dB)
        int step; // expected gain step
    } cases[] = {
        {84, 332}, {83, 334}, {85, 330}, {100, 300}, {101, 298}, {0, 450}, {-40, 450}, {300, 0}, {500, 0},
    };
    for (const Case& c : cases) {
        auto band = Band(1000, 300);
        band->DragHandle(374, 10 + c.py);
        EXPECT_EQ(band->GetGainIndex(), c.step) << c.py;
        EXPECT_EQ(band->IsOff(), c.step == 300) << c.py;
    }
}

// Pointer (435, 60) is at offsets 400 and 50. Two decades above 20 Hz gives 2000 Hz, and 20 − 50/5
// = 10 dB gives step 400. Both values go to their faders and the band is marked pending. Repeating
// the drag at the same place returns false, except at the top edge, where every drag returns true.
TEST(HandleDragTest, ReportsChangesAndAlwaysAtTheTopEdge) {
    FlagGuard flags(0, 1);
    auto band = Band(1000, 300);
    flags.Bind(*band);
    RecordingFader freq, gain, bw;
    band->AttachControls(&freq, &gain, &bw);
    band->SetPending(false);
    EXPECT_TRUE(band->DragHandle(435, 60));
    EXPECT_TRUE(band->IsPending());
    EXPECT_EQ(band->GetFrequency(), 2000);
    EXPECT_EQ(band->GetGainIndex(), 400);
    EXPECT_EQ(gain.positions, (std::vector<int>{400}));
    EXPECT_EQ(freq.frequencies, (std::vector<int>{2000}));
    EXPECT_FALSE(band->DragHandle(435, 60)); // the same place again: nothing changed

    EXPECT_TRUE(band->DragHandle(435, 10));
    EXPECT_TRUE(band->DragHandle(435, 10)); // at the top edge a change is always reported
    EXPECT_EQ(band->GetGainIndex(), 450);

    // A pointer past either side is held to 20000 or 20 Hz.
    EXPECT_TRUE(band->DragHandle(5000, 10)); // past the right edge
    EXPECT_EQ(band->GetFrequency(), 20000);
    EXPECT_TRUE(band->DragHandle(-500, 100));
    EXPECT_EQ(band->GetFrequency(), 20);
}

// Dragging follows the same 2000 Hz rule as SetType: the low shelf stops at 2000 Hz going up, and
// the high shelf stops there going down.
TEST(HandleDragTest, ShelvesStayOnTheirSide) {
    auto low = Band(1000, 330, FILTER_LOW_SHELF);
    low->DragHandle(x(5000, kPlotW), low->HandleRect().CenterY());
    EXPECT_EQ(low->GetFrequency(), 2000);
    auto high = Band(5000, 330, FILTER_HIGH_SHELF);
    high->DragHandle(x(500, kPlotW), high->HandleRect().CenterY());
    EXPECT_EQ(high->GetFrequency(), 2000);
    // Crossovers are not moved by the EQ drag.
    auto hp = Xover(FILTER_HIGH_PASS, 100);
    // DragHandle returns false for a crossover and leaves its frequency alone.
    EXPECT_FALSE(hp->DragHandle(400, 100));
    EXPECT_EQ(hp->GetFrequency(), 100);
}

// A marker drag sets the bandwidth to the pointer's distance from the centre in octaves, held to
// 0.05 to 3.00 (steps 0 to 295). A pointer on the wrong side counts as the narrowest. Every case
// reports a change and pushes just the new step to the bandwidth fader.
TEST(BandwidthDragTest, MarkersSetTheBandwidth) {
    struct Case {
        bool right;
        int pointerX;
        int step;
    } cases[] = {
        {true, x(2000, kPlotW), 95}, // one octave up
        {false, x(500, kPlotW), 96}, // 496 Hz: 1.01 octaves down
        {true, 5000, 295},           // held at 3.00
        {false, 0, 295},
        {true, x(1000, kPlotW), 0}, // held at 0.05
        {true, 36, 0},              // a pointer on the wrong side
    };
    for (const Case& c : cases) {
        auto band = Band(1000, 330);
        RecordingFader bw;
        band->AttachControls(nullptr, nullptr, &bw);
        EXPECT_TRUE(band->DragBandwidth(c.pointerX, c.right));
        EXPECT_EQ(band->GetBandwidthIndex(), c.step) << c.right << " " << c.pointerX;
        EXPECT_EQ(bw.positions, (std::vector<int>{c.step}));
    }
    // A shelf has no bandwidth to drag, so the call returns false.
    EXPECT_FALSE(Band(1000, 330, FILTER_LOW_SHELF)->DragBandwidth(400, true));
}

// Hit tests use half-open rectangles: the left edge 366 hits and the right edge 382 does not. The
// marker points tested are the marker centres, 445 and 304 at y 105.
TEST(HandleGeometryTest, HitTestsExcludeTheRightAndBottomEdges) {
    auto band = Band(1000, 330);
    band->SetBandwidthIndex(95);
    EXPECT_TRUE(band->HitHandle(366, 87));
    EXPECT_FALSE(band->HitHandle(382, 87));
    EXPECT_TRUE(band->HitRightMarker(445, 105));
    EXPECT_TRUE(band->HitLeftMarker(304, 105));
}

// Each case drags a crossover while the opposite crossover sits at other. An ordinary high-pass
// and low-pass stop at each other. A subwoofer high-pass is held to 100 Hz and a subwoofer
// low-pass to 500 Hz. An effect low-pass stays at or above 5000 Hz and an effect high-pass at or
// below 1000 Hz. A drag that lands on the current frequency returns false and leaves the band
// unmarked; every other case returns true, marks the band pending and pushes the new frequency to
// the fader.
TEST(CrossoverDragTest, ChannelLimits) {
    struct Case {
        const char* what;
        int type, kind, from, other, pointerX, expected;
        bool changed;
    } cases[] = {
        {"HP past left edge parks", FILTER_HIGH_PASS, CHANNEL_ORDINARY, 100, 20000, 20, 20, true},
        {"HP stops at the LP", FILTER_HIGH_PASS, CHANNEL_ORDINARY, 20, 1000, x(5000, kPlotW), 1000, true},
        {"LP stops at the HP", FILTER_LOW_PASS, CHANNEL_ORDINARY, 20000, 1000, x(200, kPlotW), 1000, true},
        {"LP moves freely", FILTER_LOW_PASS, CHANNEL_ORDINARY, 20000, 20, x(2000, kPlotW), 2000, true},
        {"LP past left edge", FILTER_LOW_PASS, CHANNEL_ORDINARY, 20000, 20, 0, 20, true},
        {"same frequency", FILTER_LOW_PASS, CHANNEL_ORDINARY, 2000, 20, x(2000, kPlotW), 2000, false},
        {"sub HP at most 100", FILTER_HIGH_PASS, CHANNEL_SUBWOOFER, 20, 100, x(300, kPlotW), 100, true},
        {"sub HP below LP", FILTER_HIGH_PASS, CHANNEL_SUBWOOFER, 20, 60, x(90, kPlotW), 60, true},
        {"sub LP at most 500", FILTER_LOW_PASS, CHANNEL_SUBWOOFER, 100, 20, x(5000, kPlotW), 500, true},
        {"effect LP at least 5000", FILTER_LOW_PASS, CHANNEL_EFFECT, 20000, 20, x(1000, kPlotW), 5000, true},
        {"effect HP at most 1000", FILTER_HIGH_PASS, CHANNEL_EFFECT, 20, 20000, x(3000, kPlotW), 1000, true},
        {"effect HP over LP", FILTER_HIGH_PASS, CHANNEL_EFFECT, 20, 600, x(800, kPlotW), 600, true},
        {"effect LP under HP, above 5000", FILTER_LOW_PASS, CHANNEL_EFFECT, 20000, 8000, x(6000, kPlotW), 8000, true},
        {"effect LP under HP, below 5000", FILTER_LOW_PASS, CHANNEL_EFFECT, 20000, 8000, x(3000, kPlotW), 5000, true},
    };
    for (const Case& c : cases) {
        FlagGuard flags(0, 1);
        auto f = Xover(c.type, c.from, c.kind);
        flags.Bind(*f);
        RecordingFader fader;
        f->AttachControls(&fader, nullptr, nullptr);
        f->SetPending(false);
        EXPECT_EQ(f->DragCrossover(c.pointerX, c.other), c.changed) << c.what;
        EXPECT_EQ(f->GetFrequency(), c.expected) << c.what;
        EXPECT_EQ(f->IsPending(), c.changed) << c.what;
        if (c.changed) {
            EXPECT_EQ(fader.frequencies, (std::vector<int>{c.expected})) << c.what;
        }
    }
    // Parking by drag flattens the curve.
    auto hp = Xover(FILTER_HIGH_PASS, 100);
    // Pointer 0 is left of the plot, so the frequency is held at 20 Hz, the high-pass park point.
    hp->DragCrossover(0, 20000);
    EXPECT_TRUE(hp->IsCrossoverOff());
    for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_EQ(hp->CurveAt(i), 0.0);
    // EQ bands are not crossovers.
    EXPECT_FALSE(Band(1000, 330)->DragCrossover(100, 20000));
}

// The drag must keep the frequency inside CrossoverFrequencyLimits for its channel and type. This
// covers every channel kind and both types, starting from the minimum for a high-pass and the
// maximum for a low-pass. The opposite crossover sits at either end of its own range, and the
// pointer sweeps from left of the plot to past its right edge in 7-pixel steps.
TEST(CrossoverDragTest, NeverLeavesTheRangeThePanelsOffer) {
    for (int kind : {CHANNEL_ORDINARY, CHANNEL_SUBWOOFER, CHANNEL_EFFECT})
        for (bool hp : {true, false}) {
            const FrequencyLimits own = CrossoverFrequencyLimits(kind, hp);
            const FrequencyLimits opposite = CrossoverFrequencyLimits(kind, !hp);
            for (int other : {opposite.minHz, opposite.maxHz})
                for (int px = 25; px < kPlotW + 50; px += 7) {
                    auto f = Xover(hp ? FILTER_HIGH_PASS : FILTER_LOW_PASS, hp ? own.minHz : own.maxHz, kind);
                    f->DragCrossover(px, other);
                    ASSERT_GE(f->GetFrequency(), own.minHz) << kind << hp << other << " " << px;
                    ASSERT_LE(f->GetFrequency(), own.maxHz) << kind << hp << other << " " << px;
                }
        }
}

} // namespace
