// The response graph as the user meets it: a real widget at its size in the main window, driven
// by QTest mouse events, its notifications counted and its picture inspected.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/response/GraphScale.h"
#include "core/tuning/TuningSession.h"
#include "ui/graph/FStatic.h"
#include "ui/session/EditorSession.h"

namespace {

class GraphWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { Build(); }
    // A fresh session (image, model, view state) and a graph attached to it and shown.
    void Build() {
        spy.reset();
        graph.reset();
        g_bChinese = 1;
        editor = std::make_unique<EditorSession>();
        data = &editor->Data();
        graph = std::make_unique<CFStatic>();
        graph->SetViewState(&editor->View());
        graph->Attach(data);
        graph->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graph.get()));
        spy = std::make_unique<QSignalSpy>(graph.get(), &CFStatic::bandChanged);
    }
    void TearDown() override {
        spy.reset();
        graph.reset();
        g_bChinese = 1;
    }

    int W() const { return graph->Controller().PlotRect().Width(); }
    int H() const { return graph->Controller().PlotRect().Height(); }
    int X(double hz) const { return GraphScale::x(hz, W()); }
    static QPoint Centre(const CFilter& band) { return {band.HandleRect().CenterX(), band.HandleRect().CenterY()}; }

    // The notification timer stopped, so a test decides when the ticks come.
    void StopTimer() { graph->findChild<QTimer*>()->stop(); }

    // Moves the pointer to `p` with no button held, by way of a corner: a crossover target is let
    // go only by a move off it, and the platform sends nothing for a move to where it already is.
    void Hover(QPoint p) {
        QTest::mouseMove(graph.get(), QPoint(1, 1));
        QTest::mouseMove(graph.get(), p);
    }
    // Hovers `from`, presses, moves through `path` and releases at its end.
    void Drag(QPoint from, std::vector<QPoint> path) {
        Hover(from);
        QTest::mousePress(graph.get(), Qt::LeftButton, {}, from);
        for (const QPoint& p : path) QTest::mouseMove(graph.get(), p);
        QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, path.empty() ? from : path.back());
    }
    void Drag(QPoint from, QPoint to) { Drag(from, std::vector<QPoint>{to}); }

    std::vector<std::pair<int, int>> Messages() const {
        std::vector<std::pair<int, int>> out;
        for (const QList<QVariant>& args : *spy) out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
        return out;
    }

    QImage Picture() {
        QImage image(graph->size(), QImage::Format_RGB32);
        graph->render(&image);
        return image;
    }

    std::unique_ptr<EditorSession> editor;
    CKTV_Data* data = nullptr;
    std::unique_ptr<CFStatic> graph;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(GraphWidgetTest, HasItsMainWindowSize) {
    EXPECT_EQ(graph->size(), QSize(884, 189));
    const GraphRect plot = graph->Controller().PlotRect();
    EXPECT_EQ(plot, (GraphRect{35, 10, 874, 169}));
}

TEST_F(GraphWidgetTest, HighPassDraggedPastTheLeftEdgeParksAtTwentyHertzAndGoesFlat) {
    graph->SelectOutput(0);
    CFilter& hp = data->Output(0).HighPass();
    Drag(Centre(hp), QPoint(X(500), Centre(hp).y()));
    ASSERT_EQ(hp.GetFrequency(), 499); // f(x) truncates
    ASSERT_LT(hp.CurveAt(0), -10.0);

    Drag(Centre(hp), QPoint(10, Centre(hp).y()));
    EXPECT_EQ(hp.GetFrequency(), 20);
    EXPECT_TRUE(hp.IsCrossoverOff());
    for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_EQ(hp.CurveAt(i), 0.0) << i;
    EXPECT_EQ(Centre(hp).x(), X(20));
}

TEST_F(GraphWidgetTest, CrossoverDragsKeepTheChannelsLimits) {
    struct Case {
        const char* what;
        int output; // -1: the effect
        bool highPass;
        int toHz; // where the pointer goes
        int expected;
    } cases[] = {
        {"subwoofer high-pass to 300 Hz", 5, true, 300, 100}, {"subwoofer low-pass to 5 kHz", 5, false, 5000, 500},
        {"effect low-pass to 1 kHz", -1, false, 1000, 5000},  {"effect high-pass to 5 kHz", -1, true, 5000, 1000},
        {"output high-pass to 300 Hz", 1, true, 300, 299},
    };
    for (const Case& c : cases) {
        Build();
        CChannelModel& channel = c.output < 0 ? static_cast<CChannelModel&>(data->Effect()) : data->Output(c.output);
        if (c.output < 0) graph->SelectEffect();
        else graph->SelectOutput(c.output);
        CFilter& band = c.highPass ? channel.HighPass() : channel.LowPass();
        Drag(Centre(band), QPoint(X(c.toHz), Centre(band).y()));
        EXPECT_EQ(band.GetFrequency(), c.expected) << c.what;
    }
}

TEST_F(GraphWidgetTest, PeakingHandleFollowsThePointerInFrequencyAndGain) {
    graph->SelectMic(0);
    CFilter& band = data->Mic(0).Band(4); // 632 Hz, off
    ASSERT_TRUE(band.IsOff());
    // 44 px below the plot top reads 20 - 44 * 60 / 159 = 3.396 dB.
    Drag(Centre(band), QPoint(X(2000), 10 + 44));
    EXPECT_EQ(band.GetFrequency(), 2000);
    EXPECT_DOUBLE_EQ(band.GetGain(), 3.4);
    EXPECT_FALSE(band.IsOff());
    EXPECT_EQ(band.LabelText(), "2000Hz 0.30Oct 3.4dB");

    // Back on the 0 dB line the band is off again.
    Drag(Centre(band), QPoint(Centre(band).x(), GraphScale::y(0, H())));
    EXPECT_TRUE(band.IsOff());
}

TEST_F(GraphWidgetTest, BandwidthMarkerDragSetsTheBandwidth) {
    graph->SelectMic(0);
    CFilter& band = data->Mic(0).Band(4);
    // A cut puts the markers above the handle, clear of the neighbouring handles.
    band.SetGainIndex(200);
    // The marker is hovered only while the band is the target: touch its handle first.
    Hover(Centre(band));
    const GraphRect right = band.RightMarkerRect();
    // The pointer's own frequency sets the bandwidth (the marker then sits 10 px further out):
    // 4 x 632 Hz is two octaves.
    Drag(QPoint(right.CenterX(), right.CenterY()), QPoint(X(632 * 4), right.CenterY()));
    EXPECT_NEAR(band.GetBandwidth(), 2.0, 0.02);
    EXPECT_EQ(band.GetFrequency(), 632);
}

TEST_F(GraphWidgetTest, DragToTheTopEdgeAlwaysNotifies) {
    StopTimer();
    graph->SelectMic(0);
    CFilter& band = data->Mic(0).Band(4);
    const QPoint from = Centre(band);
    Hover(from);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, from);

    const QPoint mid(from.x(), 40);
    QTest::mouseMove(graph.get(), mid);
    graph->TimerTick();
    QTest::mouseMove(graph.get(), mid); // the same place again: nothing changed
    graph->TimerTick();
    EXPECT_EQ(spy->count(), 1);

    const QPoint top(from.x(), 10);
    QTest::mouseMove(graph.get(), top);
    graph->TimerTick();
    QTest::mouseMove(graph.get(), top); // unchanged, but at the top edge
    graph->TimerTick();
    EXPECT_EQ(spy->count(), 3);
    EXPECT_DOUBLE_EQ(band.GetGain(), 15.0);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, top);
}

TEST_F(GraphWidgetTest, MessageCarriesBandIndexAndChannelId) {
    StopTimer();
    struct Case {
        const char* what;
        void (CFStatic::*select)(int);
        int index;
        int band; // -1 high-pass, -2 low-pass
        std::pair<int, int> message;
    } cases[] = {
        {"output 2 high-pass", &CFStatic::SelectOutput, 2, -1, {7, 770}},
        {"output 2 low-pass", &CFStatic::SelectOutput, 2, -2, {8, 770}},
        {"output 5 band 3", &CFStatic::SelectOutput, 5, 2, {2, 773}},
        {"microphone band 9", &CFStatic::SelectMic, 0, 8, {8, 256}},
        {"music high-pass", &CFStatic::SelectMusic, 0, -1, {9, 512}},
    };
    for (const Case& c : cases) {
        spy->clear();
        (graph.get()->*c.select)(c.index);
        CKTVEQ& set = *graph->Controller().EditSet();
        CFilter& band = c.band == -1 ? set.HighPass() : c.band == -2 ? set.LowPass() : set.GetBand(c.band);
        const QPoint from = Centre(band);
        Drag(from, from + QPoint(band.IsLowPass() ? -40 : 40, band.IsEqBand() ? -30 : 0));
        graph->TimerTick();
        EXPECT_EQ(Messages(), (std::vector<std::pair<int, int>>{c.message})) << c.what;
    }
    graph->SelectEffect();
    spy->clear();
    Drag(Centre(data->Effect().Band(1)), Centre(data->Effect().Band(1)) + QPoint(30, -20));
    graph->TimerTick();
    EXPECT_EQ(Messages(), (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(GraphWidgetTest, ManyDragStepsBetweenTicksGiveOneMessageAndNothingAfter) {
    StopTimer();
    graph->SelectOutput(1);
    CFilter& band = data->Output(1).Band(3);
    const QPoint from = Centre(band);
    Hover(from);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(graph.get(), from + QPoint(7 * step, -3 * step));
    graph->TimerTick();
    graph->TimerTick();
    EXPECT_EQ(spy->count(), 1);
    QTest::mouseMove(graph.get(), from + QPoint(60, -30));
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, from + QPoint(60, -30));
    graph->TimerTick(); // the final change of the drag
    graph->TimerTick();
    EXPECT_EQ(Messages(), (std::vector<std::pair<int, int>>{{3, 769}, {3, 769}}));
}

TEST_F(GraphWidgetTest, RunningTimerThrottlesToFiftyMillisecondsWithOneFinalMessage) {
    graph->SelectOutput(0);
    CFilter& band = data->Output(0).Band(2);
    std::vector<qint64> at;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(graph.get(), &CFStatic::bandChanged, [&] { at.push_back(clock.elapsed()); });

    const QPoint from = Centre(band);
    Hover(from);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, from);
    qint64 lastChange = 0;
    for (int step = 1; step <= 40; ++step) { // a drag step every 5 ms for 200 ms
        QTest::mouseMove(graph.get(), from + QPoint(step, -(step % 20)));
        lastChange = clock.elapsed();
        QTest::qWait(5);
    }
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, from + QPoint(40, 0));
    QTest::qWait(150);

    ASSERT_GE(at.size(), 2u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 40) << "messages closer than a tick";
    EXPECT_GE(at.back(), lastChange); // the last change was reported
    EXPECT_LE(static_cast<qint64>(at.size()), clock.elapsed() / 40 + 1);
}

TEST_F(GraphWidgetTest, ModeZeroIgnoresTheMouseAndDrawsNoHandles) {
    std::fill(std::begin(editor->View().curveVisible), std::end(editor->View().curveVisible), 0);
    graph->SelectOutput(0);
    const GraphRect plot = graph->Controller().PlotRect();
    auto whiteInside = [&](const QImage& image) {
        int n = 0;
        for (int y = plot.top + 1; y < plot.bottom - 1; ++y)
            for (int x = plot.left + 1; x < plot.right - 1; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++n;
            }
        return n;
    };
    QImage edited = Picture();
    EXPECT_EQ(edited.pixelColor(plot.left, plot.top + 40), QColor(0, 180, 0));
    EXPECT_GT(whiteInside(edited), 0); // band numbers

    graph->SetMode(0);
    QImage idle = Picture();
    EXPECT_EQ(idle.pixelColor(plot.left, plot.top + 40), QColor(Qt::white));
    EXPECT_EQ(idle.pixelColor(plot.right - 1, plot.bottom - 1), QColor(Qt::white));
    EXPECT_EQ(whiteInside(idle), 0);

    StopTimer();
    CFilter& hp = data->Output(0).HighPass();
    Drag(Centre(hp), QPoint(X(500), Centre(hp).y()));
    graph->TimerTick();
    EXPECT_EQ(hp.GetFrequency(), 20);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(graph->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(GraphWidgetTest, CursorShowsWhenAHandleCanBeGrabbed) {
    graph->SelectMusic(0);
    const QPoint handle = Centre(data->Music(0).Band(5));
    Hover(handle);
    EXPECT_EQ(graph->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseMove(graph.get(), QPoint(handle.x(), 150));
    EXPECT_EQ(graph->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(GraphWidgetTest, PaintsGridCurvesHighlightAndMarkersInTheirColours) {
    const GraphRect plot = graph->Controller().PlotRect();
    auto count = [](const QImage& image, QColor colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) ++n;
        return n;
    };
    editor->View().curveVisible[0] = editor->View().curveVisible[1] =
        0; // microphone and music lie on the effect's line
    graph->SelectOutput(3);
    CFilter& band = data->Output(3).Band(2);
    band.SetGainIndex(420); // +12 dB
    QImage plain = Picture();
    // Grid lines away from every curve.
    EXPECT_EQ(plain.pixelColor(graph->Controller().GridX(1), plot.top + 100), QColor(21, 100, 21));
    EXPECT_EQ(plain.pixelColor(plot.left + 300, graph->Controller().LevelLineY(9)), QColor(21, 100, 21));
    EXPECT_EQ(count(plain, QColor(68, 86, 98)), 0);
    // Output 3's curve in its colour, and the effect's red at alpha 220 over black.
    EXPECT_GT(count(plain, QColor(255, 130, 130)), 50);
    EXPECT_GT(count(plain, QColor(220, 0, 0)), 20);

    graph->Redraw(2);
    QImage shaded = Picture();
    EXPECT_GT(count(shaded, QColor(68, 86, 98)), 200);

    // Hovering a peaking band shows its markers, outlined in the channel's colour.
    graph->Redraw(-1);
    Hover(Centre(band));
    QImage hovered = Picture();
    const GraphRect marker = band.LeftMarkerRect();
    EXPECT_EQ(hovered.pixelColor(marker.left, marker.top), QColor(255, 130, 130));
    EXPECT_EQ(hovered.pixelColor(marker.right - 1, marker.bottom - 1), QColor(255, 130, 130));
}

TEST_F(GraphWidgetTest, PictureNeverLagsBehindTheModel) {
    // Whatever changes, the graph paints what a newly made graph of the same state paints.
    auto sameAsFresh = [&](const char* what) {
        CFStatic fresh;
        fresh.SetViewState(&editor->View());
        fresh.Attach(data);
        const int id = graph->Controller().ChannelId();
        if (graph->Controller().EditChannel() == &data->Effect()) fresh.SelectEffect();
        else if (id >= CGraphController::CHANNEL_ID_OUTPUT)
            fresh.SelectOutput(id - CGraphController::CHANNEL_ID_OUTPUT);
        else if (id >= CGraphController::CHANNEL_ID_MUSIC) fresh.SelectMusic(id - CGraphController::CHANNEL_ID_MUSIC);
        else if (graph->Controller().EditChannel()) fresh.SelectMic(id - CGraphController::CHANNEL_ID_MIC);
        fresh.SetMode(graph->Controller().Mode());
        fresh.Redraw(graph->Controller().SelectedBand());
        QImage expected(fresh.size(), QImage::Format_RGB32);
        fresh.render(&expected);
        EXPECT_TRUE(Picture() == expected) << what;
    };
    graph->SelectOutput(1);
    Picture();
    data->Mic(0).Band(3).SetGainIndex(420); // a channel that is not edited
    sameAsFresh("another channel's band");
    data->Output(4).SetGain(40);
    sameAsFresh("another channel's level");
    editor->View().curveVisible[5] = 0;
    sameAsFresh("a curve switched off");
    graph->SelectMusic(0);
    sameAsFresh("another channel edited");
    Drag(Centre(data->Music(0).Band(2)), Centre(data->Music(0).Band(2)) + QPoint(25, -20));
    graph->SelectOutput(2); // the dragged band's target state goes; its new curve must stay
    sameAsFresh("the dragged channel among the others");
    graph->SetMode(0);
    sameAsFresh("nothing edited");
}

// A measurement with a clear shape: a slope from +6 dB at 20 Hz to -6 dB at 20 kHz, moved by `offset`.
GridResponse SlopedMeasurement(double scale = 1.0, double offset = 0.0) {
    GridResponse m = FlatTarget();
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) m.db[i] = offset + scale * (6.0 - 12.0 * i / (FREQ_GRID_SIZE - 1));
    return m;
}

// Pixels of a hue over black, at any antialiased strength: a thin line seldom covers a whole pixel.
int CountShade(const QImage& image, QColor full, const GraphRect& inside) {
    int n = 0;
    for (int y = inside.top; y < inside.bottom; ++y)
        for (int x = inside.left; x < inside.right; ++x) {
            const QColor c = image.pixelColor(x, y);
            const double k =
                double(std::max({c.red(), c.green(), c.blue()})) / std::max({full.red(), full.green(), full.blue()});
            if (k < 0.25) continue;
            if (std::abs(c.red() - k * full.red()) < 12 && std::abs(c.green() - k * full.green()) < 12 &&
                std::abs(c.blue() - k * full.blue()) < 12)
                ++n;
        }
    return n;
}

// Pixels inside `within` that differ between two pictures; `outside` is set when any pixel outside
// `plot` differs.
int Differing(const QImage& a, const QImage& b, const GraphRect& within, const GraphRect& plot, bool* outside) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (within.Contains(x, y)) ++n;
                if (!plot.Contains(x, y)) *outside = true;
            }
    return n;
}

TEST_F(GraphWidgetTest, TuningOverlayShowsTheSelectedChannelsMeasurementAndFollowsItsBands) {
    const GraphRect plot = graph->Controller().PlotRect();
    // Far below every channel's curve (all at 0 dB or above here), so the overlay shows alone.
    const GraphRect low{plot.left, GraphScale::y(-10, H()), plot.right, plot.bottom};
    CTuningSession session;
    session.SetMeasurement(TuningChannel::SL, SlopedMeasurement(1.0, -25.0)); // output 2
    graph->SelectOutput(2);
    const QImage without = Picture();
    graph->SetTuningSession(&session);
    const QImage with = Picture();
    // The grey measurement shows between the dashes of the prediction lying on it (the crossover
    // letters down there are white, so their edges are grey too).
    EXPECT_GT(CountShade(with, QColor(150, 150, 150), low), CountShade(without, QColor(150, 150, 150), low) + 100);

    // A band boost lifts the predicted curve with it.
    data->Output(2).Band(3).SetGainIndex(420);
    const QImage boosted = Picture();
    bool outside = false;
    EXPECT_GT(Differing(with, boosted, low, plot, &outside), 50);
    EXPECT_FALSE(outside);
    data->Output(2).Band(3).SetGainIndex(300);
    EXPECT_TRUE(Picture() == with);

    // Another channel selected: it has no measurement, so no overlay.
    graph->SelectOutput(3);
    const QImage other = Picture();
    graph->SetTuningSession(nullptr);
    EXPECT_TRUE(Picture() == other);
}

TEST_F(GraphWidgetTest, OverlayCurvesAreDrawnUntilClearedAndWildLevelsStayInThePlot) {
    const GraphRect plot = graph->Controller().PlotRect();
    graph->SelectMusic(0);
    const QImage plain = Picture();

    GraphOverlayCurve wild;
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) wild.db[i] = i % 2 ? 100.0 : -100.0;
    wild.colour = QColor(255, 255, 0);
    GraphOverlayCurve dashed{SlopedMeasurement().db, QColor(0, 255, 255), 1.5, Qt::DashLine};
    graph->SetOverlayCurves({wild, dashed});
    const QImage drawn = Picture();
    bool outside = false;
    EXPECT_GT(Differing(plain, drawn, plot, plot, &outside), 200);
    EXPECT_FALSE(outside);
    EXPECT_GT(CountShade(drawn, QColor(255, 255, 0), plot), 100);

    // A measurement of +-100 dB through the session as well.
    CTuningSession session;
    session.SetMeasurement(TuningChannel::Music, SlopedMeasurement(100.0 / 6.0));
    graph->SetTuningSession(&session);
    outside = false;
    EXPECT_GT(Differing(drawn, Picture(), plot, plot, &outside), 0);
    EXPECT_FALSE(outside);

    graph->SetTuningSession(nullptr);
    graph->SetOverlayCurves({});
    EXPECT_TRUE(Picture() == plain);
}

} // namespace
