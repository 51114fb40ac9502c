// The plot mapping and the pure placement of handles, labels and markers on it.
#include <gtest/gtest.h>

#include "core/model/Scales.h"
#include "core/response/BandPlacement.h"
#include "core/response/KTVEQ.h"
#include "core/response/PlotMapping.h"
#include "core/response/ResponseTestSupport.h"

namespace {

using namespace BandLayout;

const PlotMapping kPlot = PlotMapping::Of(TestPlot());

TEST(PlotMappingTest, EdgesOfThePlotAreTheEndsOfTheAxes) {
    EXPECT_EQ(kPlot.Rect(), TestPlot());
    EXPECT_EQ(kPlot.FrequencyAt(kPlot.Left()), 20);
    EXPECT_EQ(kPlot.FrequencyAt(kPlot.Right()), 20000);
    EXPECT_DOUBLE_EQ(kPlot.LevelAt(kPlot.Top()), GraphScale::DB_TOP);
    EXPECT_DOUBLE_EQ(kPlot.LevelAt(kPlot.Bottom()), GraphScale::DB_TOP - GraphScale::DB_SPAN);
}

TEST(PlotMappingTest, OnlyTheSizeCounts) {
    // A set rebuilt after sizing hands its bands a rectangle at the origin: the handles must
    // stay where the graph window hit-tests them.
    CKTVEQ set(EqSetKind::Output);
    set.SetGraphSize(TestPlot());
    const GraphRect before = set.GetBand(2).HandleRect();
    set.BuildBands(EqSetKind::Output);
    EXPECT_EQ(PlotMapping::Of({0, 0, kPlotW, kPlotH}), kPlot);
    EXPECT_EQ(set.GetBand(2).HandleRect(), before);
}

TEST(BandPlacementTest, HandlesAtTheAxisEndsStickOutByHalf) {
    for (const PlotMapping& plot : {kPlot, PlotMapping{300, 90}}) {
        const struct {
            const char* what;
            BandPlacement low, high;
        } cases[] = {
            {"peaking", PlaceEqBand(plot, FREQ_MIN, 0.0, 1.0, true), PlaceEqBand(plot, FREQ_MAX, 0.0, 1.0, true)},
            {"shelf", PlaceEqBand(plot, FREQ_MIN, 6.0, 1.0, false), PlaceEqBand(plot, FREQ_MAX, 6.0, 1.0, false)},
            {"crossover", PlaceCrossover(plot, FREQ_MIN, true), PlaceCrossover(plot, FREQ_MAX, false)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " on " << plot.width << " x " << plot.height);
            EXPECT_EQ(c.low.handle.left, plot.Left() - HANDLE_OVERHANG);
            EXPECT_EQ(c.high.handle.right, plot.Right() + HANDLE_OVERHANG);
            EXPECT_EQ(c.low.handle.Width(), HANDLE_SIZE);
            EXPECT_EQ(c.high.handle.Height(), HANDLE_SIZE);
        }
    }
}

TEST(BandPlacementTest, LabelsNeverLeaveThePlotOnTheRight) {
    for (int i = 0; i < FREQ_GRID_SIZE; i += 3) {
        const int hz = static_cast<int>(FreqGrid[i]);
        for (const BandPlacement& p : {PlaceEqBand(kPlot, hz, 3.0, 0.3, true), PlaceEqBand(kPlot, hz, 3.0, 0.3, false),
                                       PlaceCrossover(kPlot, hz, true), PlaceCrossover(kPlot, hz, false)}) {
            ASSERT_LE(p.label.right, kPlot.Right()) << hz;
            ASSERT_LE(p.label.left, p.handle.left) << hz; // held labels move left, never right
        }
    }
}

TEST(BandPlacementTest, MarkersFlankTheBandOnTheSideAwayFromItsGain) {
    const BandPlacement boost = PlaceEqBand(kPlot, 1000, 6.0, 2.0, true);
    const BandPlacement cut = PlaceEqBand(kPlot, 1000, -6.0, 2.0, true);
    EXPECT_EQ(boost.leftMarker.CenterX(), kPlot.X(250) - MARKER_GAP);
    EXPECT_EQ(boost.rightMarker.CenterX(), kPlot.X(4000) + MARKER_GAP);
    EXPECT_EQ(boost.rightMarker.CenterY(), boost.handle.CenterY() + MARKER_GAP);
    EXPECT_EQ(cut.leftMarker.CenterY(), cut.handle.CenterY() - MARKER_GAP);
    EXPECT_EQ(boost.leftMarker.Width(), 2 * MARKER_HALF);
    // Only peaking bands have markers.
    EXPECT_EQ(PlaceEqBand(kPlot, 1000, 6.0, 2.0, false).rightMarker, GraphRect{});
    EXPECT_EQ(PlaceCrossover(kPlot, 1000, true).leftMarker, GraphRect{});
}

} // namespace
