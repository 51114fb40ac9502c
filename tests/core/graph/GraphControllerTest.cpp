// The response graph's decisions without a window: selection, pointer tracking and drag dispatch,
// the notification tick, and the placed parts of the picture. A window of 884 x 189 px (the
// graph's size in the main window) gives a plot of 839 x 159.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/channels/KTV_Data.h"
#include "core/graph/GraphController.h"
#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "core/model/Language.h"
#include "core/model/Scales.h"
#include "core/response/GraphScale.h"

namespace {

using Part = CGraphController::Part;

constexpr int kClientW = 884;
constexpr int kClientH = 189;

class GraphControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 1;
        model = std::make_unique<SelfContainedModel>();
        model->image.Init();
        data = &model->data;
        graph.SetViewState(&view);
        graph.Attach(data, kClientW, kClientH);
    }

    static GraphPoint Centre(const CFilter& band) { return {band.HandleRect().CenterX(), band.HandleRect().CenterY()}; }
    void Move(GraphPoint p) { graph.MouseMove(p.x, p.y); }
    // Hover (twice: the first move may only let go of the previous target), press, move, release.
    void Drag(GraphPoint from, GraphPoint to) {
        Move(from);
        Move(from);
        graph.ButtonDown(from.x, from.y);
        Move(to);
        graph.ButtonUp();
    }
    static int X(double hz) { return GraphScale::x(hz, kClientW - 45); }

    std::unique_ptr<SelfContainedModel> model;
    CKTV_Data* data = nullptr;
    EditorViewState view;
    CGraphController graph;
};

TEST_F(GraphControllerTest, AttachPlacesThePlotAndEveryChannel) {
    EXPECT_EQ(graph.ClientRect(), (GraphRect{0, 0, 884, 189}));
    EXPECT_EQ(graph.PlotRect(), (GraphRect{35, 10, 874, 169}));
    EXPECT_EQ(data->Output(4).GetGraphWidth(), 839);
    EXPECT_EQ(data->Effect().Band(0).GetGraphHeight(), 159);
    EXPECT_EQ(graph.GridX(0), 35);
    EXPECT_EQ(graph.GridX(26), X(10000));
    EXPECT_EQ(graph.LevelLineY(1), 23);   // 10 + trunc(159 / 12)
    EXPECT_EQ(graph.LevelLineY(12), 169); // the bottom edge

    GraphText labels[CGraphController::AXIS_LABEL_COUNT];
    graph.AxisLabels(labels);
    const struct {
        std::string text;
        int x, y;
    } expected[] = {
        {"+20", 6, 5},
        {"+10", 6, 29},
        {"0dB", 6, 55},
        {"-10", 6, 83},
        {"-20", 6, 113},
        {"-30", 6, 139},
        {"-40", 6, 159},
        {"20", 30, 169},
        {"50", X(50) - 8, 169},
        {"100", X(100) - 10, 169},
        {"200", X(200) - 10, 169},
        {"500", X(500) - 10, 169},
        {"1K", X(1000) - 8, 169},
        {"2K", X(2000) - 8, 169},
        {"5K", X(5000) - 8, 169},
        {"10K", X(10000) - 10, 169},
        {"20K", X(20000) - 15, 169},
    };
    for (int i = 0; i < CGraphController::AXIS_LABEL_COUNT; ++i) {
        EXPECT_EQ(labels[i].text, expected[i].text) << i;
        EXPECT_EQ(labels[i].x, expected[i].x) << labels[i].text;
        EXPECT_EQ(labels[i].y, expected[i].y) << labels[i].text;
    }
}

TEST_F(GraphControllerTest, SelectionSetsModeChannelIdAndEditSet) {
    const struct {
        void (CGraphController::*select)(int);
        int index;
        int mode, id;
        CChannelModel* channel;
    } cases[] = {
        {&CGraphController::SelectMic, 0, 2, 256, &data->Mic(0)},
        {&CGraphController::SelectMusic, 0, 3, 512, &data->Music(0)},
        {&CGraphController::SelectOutput, 0, 4, 768, &data->Output(0)},
        {&CGraphController::SelectOutput, 5, 4, 773, &data->Output(5)},
        {&CGraphController::SelectOutput, 9, 4, 773, &data->Output(5)}, // a stray index: the nearest
        {&CGraphController::SelectMic, -3, 2, 256, &data->Mic(0)},
    };
    for (const auto& c : cases) {
        (graph.*c.select)(c.index);
        EXPECT_EQ(graph.Mode(), c.mode) << c.id;
        EXPECT_EQ(graph.ChannelId(), c.id);
        EXPECT_EQ(graph.EditChannel(), c.channel);
        EXPECT_EQ(graph.EditSet(), &c.channel->EQ());
    }
    graph.SelectEffect();
    EXPECT_EQ(graph.Mode(), 1);
    EXPECT_EQ(graph.ChannelId(), 0);
    EXPECT_EQ(graph.EditChannel(), &data->Effect());

    graph.SetMode(0);
    EXPECT_FALSE(graph.IsEditing());
    graph.SetMode(7);
    EXPECT_EQ(graph.Mode(), 0);
}

TEST_F(GraphControllerTest, HoverFindsTheFirstBandAndSwitchingChannelDropsIt) {
    graph.SelectOutput(0);
    CFilter& band = data->Output(0).Band(3);
    Move(Centre(band));
    EXPECT_EQ(graph.Target(), &band);
    EXPECT_EQ(graph.HitIndex(), 3);
    EXPECT_TRUE(graph.IsHover());
    EXPECT_EQ(graph.HoveredPart(), Part::Handle);

    // Off every handle an EQ band stays the target (its label stays), but nothing is hovered.
    Move({Centre(band).x, 150});
    EXPECT_EQ(graph.Target(), &band);
    EXPECT_FALSE(graph.IsHover());

    graph.SelectOutput(1);
    EXPECT_EQ(graph.Target(), nullptr);
    EXPECT_FALSE(graph.IsHover());
}

TEST_F(GraphControllerTest, CrossoverIsDroppedWhenThePointerLeavesIt) {
    graph.SelectMic(0);
    CFilter& lp = data->Mic(0).LowPass();
    Move(Centre(lp));
    ASSERT_EQ(graph.Target(), &lp);
    EXPECT_EQ(graph.HitIndex(), 10);
    Move({Centre(lp).x - 30, Centre(lp).y});
    EXPECT_EQ(graph.Target(), nullptr);
    EXPECT_FALSE(graph.IsHover());
}

TEST_F(GraphControllerTest, CrossoverCanBeGrabbedAgainWithoutLeavingIt) {
    graph.SelectMusic(0);
    CFilter& hp = data->Music(0).HighPass();
    Drag(Centre(hp), {X(200), Centre(hp).y});
    ASSERT_EQ(hp.GetFrequency(), 200);
    // Still over the handle after the button-up: a second press drags again.
    const GraphPoint at = Centre(hp);
    Move(at);
    graph.ButtonDown(at.x, at.y);
    Move({X(400), at.y});
    graph.ButtonUp();
    EXPECT_EQ(hp.GetFrequency(), 396); // x(400) = 397, f(397 - 35) = 396.8
}

TEST_F(GraphControllerTest, CrossoverDragRespectsTheOppositeCrossover) {
    graph.SelectOutput(2);
    CFilter& hp = data->Output(2).HighPass();
    CFilter& lp = data->Output(2).LowPass();
    Drag(Centre(lp), {X(1000), Centre(lp).y});
    ASSERT_EQ(lp.GetFrequency(), 999);
    Drag(Centre(hp), {X(5000), Centre(hp).y});
    EXPECT_EQ(hp.GetFrequency(), 999); // never above the low-pass
}

TEST_F(GraphControllerTest, DraggingOnlyWhatWasGrabbed) {
    graph.SelectMic(0);
    CFilter& band = data->Mic(0).Band(4);
    const int freq = band.GetFrequency();
    // A move with the button held but nothing grabbed changes nothing.
    Move({5, 5});
    graph.ButtonDown(5, 5);
    Move(Centre(band));
    Move({Centre(band).x + 50, 30});
    graph.ButtonUp();
    EXPECT_EQ(band.GetFrequency(), freq);
    EXPECT_FALSE(graph.IsChanged());

    // The grab offset keeps the handle where it was taken: a press 3 px right of the centre.
    const GraphPoint c = Centre(band);
    Move(c);
    graph.ButtonDown(c.x + 3, c.y);
    EXPECT_EQ(graph.GrabOffset(), (GraphPoint{3, 0}));
    Move({c.x + 3 + 40, c.y});
    graph.ButtonUp();
    EXPECT_NEAR(band.HandleRect().CenterX(), c.x + 40, 1); // x(f(x)) may lose a pixel to truncation
    EXPECT_TRUE(band.IsOff());
    EXPECT_TRUE(graph.IsChanged());
}

TEST_F(GraphControllerTest, BandwidthMarkersFollowThePointer) {
    graph.SelectOutput(1);
    CFilter& band = data->Output(1).Band(3); // 631 Hz
    band.SetGainIndex(200);
    Move(Centre(band));
    const GraphRect left = band.LeftMarkerRect();
    Move({left.CenterX(), left.CenterY()});
    EXPECT_EQ(graph.HoveredPart(), Part::LeftMarker);
    EXPECT_TRUE(graph.IsHover());
    graph.ButtonDown(left.CenterX(), left.CenterY());
    ASSERT_EQ(graph.DraggedPart(), Part::LeftMarker);
    Move({X(631 / 2.0), left.CenterY()});
    EXPECT_NEAR(band.GetBandwidth(), 1.0, 0.02);
    EXPECT_FALSE(graph.IsHover()); // outside the marker while dragging
    Move({X(20), left.CenterY()});
    EXPECT_NEAR(band.GetBandwidth(), 3.0, 1e-9); // the widest
    graph.ButtonUp();
    EXPECT_EQ(graph.DraggedPart(), Part::None);
    EXPECT_EQ(graph.HoveredPart(), Part::None);
    EXPECT_EQ(graph.Target(), &band);

    // Markers belong to peaking bands only, also to a press on a marker that was left behind
    // when the band became a shelf under the pointer.
    EXPECT_EQ(graph.MarkerBand(), &band);
    const GraphRect wide = band.LeftMarkerRect();
    Move({wide.CenterX(), wide.CenterY()});
    ASSERT_EQ(graph.HoveredPart(), Part::LeftMarker);
    band.SetType(FILTER_LOW_SHELF);
    EXPECT_EQ(graph.MarkerBand(), nullptr);
    graph.ButtonDown(wide.CenterX(), wide.CenterY());
    EXPECT_EQ(graph.DraggedPart(), Part::None);
}

TEST_F(GraphControllerTest, TickReportsOncePerChangeWithBandAndChannel) {
    int w = -1, l = -1;
    EXPECT_FALSE(graph.Tick(w, l));
    graph.SelectOutput(3);
    CFilter& lp = data->Output(3).LowPass();
    Drag(Centre(lp), {X(8000), Centre(lp).y});
    ASSERT_TRUE(graph.Tick(w, l));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(l, 771);
    EXPECT_FALSE(graph.Tick(w, l));
}

TEST_F(GraphControllerTest, ModeZeroIgnoresTheMouse) {
    graph.SelectOutput(0);
    graph.SetMode(0);
    CFilter& hp = data->Output(0).HighPass();
    Drag(Centre(hp), {X(500), Centre(hp).y});
    EXPECT_EQ(hp.GetFrequency(), 20);
    EXPECT_EQ(graph.Target(), nullptr);
    EXPECT_FALSE(graph.IsHover());
    EXPECT_FALSE(graph.IsChanged());
    EXPECT_EQ(graph.FocusBand(), nullptr);
}

TEST_F(GraphControllerTest, FocusIsThePanelsBandElseTheTarget) {
    graph.SelectMic(0);
    CFilter& hovered = data->Mic(0).Band(2);
    Move(Centre(hovered));
    EXPECT_EQ(graph.FocusBand(), &hovered);
    graph.SetSelectedBand(6);
    EXPECT_EQ(graph.FocusBand(), &data->Mic(0).Band(6));
    graph.SetSelectedBand(11); // the set has 11 bands: nothing
    EXPECT_EQ(graph.FocusBand(), nullptr);
    graph.SetSelectedBand(-1);
    EXPECT_EQ(graph.FocusBand(), &hovered);

    // Once the pointer takes another band, that band is shown rather than the panel's.
    graph.SetSelectedBand(6);
    CFilter& next = data->Mic(0).Band(5);
    Move(Centre(next));
    EXPECT_EQ(graph.SelectedBand(), -1);
    EXPECT_EQ(graph.FocusBand(), &next);
    // A move that changes nothing keeps the panel's choice.
    graph.SetSelectedBand(6);
    Move(Centre(next));
    EXPECT_EQ(graph.FocusBand(), &data->Mic(0).Band(6));
}

TEST_F(GraphControllerTest, CurvesBottomFirstWithTheEditedChannelOnTop) {
    const CChannelModel* curves[CGraphController::MAX_DRAWN_CURVES];
    ASSERT_EQ(graph.CurvesToDraw(curves), 9);
    EXPECT_EQ(curves[0], &data->Effect());
    EXPECT_EQ(curves[1], &data->Mic(0));
    EXPECT_EQ(curves[2], &data->Music(0));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(curves[3 + i], &data->Output(i));

    // Switches: 0 microphone, 1 music, 2 effect, 3.. outputs. The edited channel comes last
    // even when switched off.
    std::fill(std::begin(view.curveVisible), std::end(view.curveVisible), 0);
    view.curveVisible[2] = view.curveVisible[7] = 1;
    graph.SelectMusic(0);
    ASSERT_EQ(graph.CurvesToDraw(curves), 3);
    EXPECT_EQ(curves[0], &data->Effect());
    EXPECT_EQ(curves[1], &data->Output(4));
    EXPECT_EQ(curves[2], &data->Music(0));

    // The list brings each curve up to date: a band changed behind the graph's back shows.
    data->Output(4).Band(1).SetGainIndex(450);
    graph.CurvesToDraw(curves);
    const GraphPointF* p = data->Output(4).PointsF();
    float top = 1e9f;
    for (int i = 0; i < CURVE_SIZE; ++i) top = std::min(top, p[i].y);
    EXPECT_NEAR(top, GraphScale::yExact(15.0 + 6.0, 159), 1.0); // +15 dB on the +6 dB level line
}

TEST_F(GraphControllerTest, BandNumberAlignment) {
    graph.SelectOutput(0);
    CFilter& band = data->Output(0).Band(0);
    const struct {
        int hz;
        CGraphController::TextAlign align;
    } cases[] = {
        {20, CGraphController::TextAlign::Right},
        {1000, CGraphController::TextAlign::Center},
        {19500, CGraphController::TextAlign::Left}, // its square reaches the plot's right edge
        {20000, CGraphController::TextAlign::Left},
    };
    for (const auto& c : cases) {
        band.SetFrequency(c.hz, false);
        EXPECT_EQ(graph.HandleNumberAlign(band), c.align) << c.hz;
    }
    EXPECT_EQ(data->Output(0).HighPass().HandleNumberText(7), "H");
}

} // namespace

namespace {

TEST_F(GraphControllerTest, WheelOverAHandleStepsBandwidthGainOrSlope) {
    graph.SelectOutput(2);
    CFilter& band = data->Output(2).Band(1);
    CFilter& lp = data->Output(2).LowPass();
    struct Case {
        const char* name;
        CFilter* over;
        int notches;
        bool coarse, gain;
        int (CFilter::*read)() const;
        int change;
    };
    const Case cases[] = {
        {"bandwidth", &band, 2, false, false, &CFilter::GetBandwidthIndex, 2},
        {"bandwidth, coarse", &band, -1, true, false, &CFilter::GetBandwidthIndex, -10},
        {"gain", &band, 3, false, true, &CFilter::GetGainIndex, 3},
        {"slope", &lp, 1, false, false, &CFilter::GetSlope, 1},
    };
    int w = -1, l = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Move(Centre(*c.over));
        Move(Centre(*c.over));
        const int before = ((*c.over).*c.read)();
        EXPECT_TRUE(graph.Wheel(c.notches, c.coarse, c.gain));
        EXPECT_EQ(((*c.over).*c.read)(), before + c.change);
        ASSERT_TRUE(graph.Tick(w, l)); // reported like a drag
        EXPECT_EQ(w, c.over == &lp ? 8 : 1);
    }
    // Off every handle the wheel does nothing.
    Move({Centre(band).x, 150});
    EXPECT_FALSE(graph.Wheel(1, false, false));
}

TEST_F(GraphControllerTest, ArrowKeysMoveTheSelectedBandAlongTheGridAndInTenthsOfADecibel) {
    graph.SelectMic(0);
    CFilter& band = data->Mic().Band(4);
    band.SetFrequency(1000, true);
    graph.SetSelectedBand(4);
    const int gain = band.GetGainIndex();
    const int at =
        static_cast<int>(std::min_element(std::begin(FreqGrid), std::end(FreqGrid),
                                          [](double a, double b) { return std::abs(a - 1000) < std::abs(b - 1000); }) -
                         std::begin(FreqGrid));
    EXPECT_TRUE(graph.StepFocusBand(1, 0));
    EXPECT_EQ(band.GetFrequency(), std::lround(FreqGrid[at + 1])); // the next grid point up
    EXPECT_TRUE(graph.StepFocusBand(-2, 0));
    EXPECT_LT(band.GetFrequency(), 1000);
    EXPECT_TRUE(graph.StepFocusBand(0, 10));
    EXPECT_EQ(band.GetGainIndex(), gain + 10);
    int w = -1, l = -1;
    ASSERT_TRUE(graph.Tick(w, l));
    EXPECT_EQ(w, 4);
    // Crossovers and a channel without a selection are left alone.
    graph.SetSelectedBand(data->Mic().BandCount() - 1);
    EXPECT_FALSE(graph.StepFocusBand(1, 1));
}

} // namespace
