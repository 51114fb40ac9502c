// Painting the response graph at its size in the main window with all nine curves, a shaded band
// and the edited channel's handles, into an off-screen image.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "core/tuning/SyntheticRoom.h"
#include "core/tuning/TuningSession.h"
#include "ui/graph/FStatic.h"
#include "ui/session/EditorSession.h"

namespace {

// Every channel gets some boosted and cut bands and working crossovers, so no curve is a flat line.
void ShapeCurves(CKTV_Data& data) {
    auto shape = [](CChannelModel& channel, int seed) {
        for (int i = 0; i < channel.PeqCount(); ++i) channel.Band(i).SetGainIndex(300 + ((i + seed) % 5 - 2) * 40);
        channel.HighPass().SetFrequency(40 + 10 * seed, false);
        channel.LowPass().SetFrequency(12000 - 500 * seed, false);
    };
    shape(data.Effect(), 0);
    shape(data.Mic(0), 1);
    shape(data.Music(0), 2);
    for (int i = 0; i < data.OutputCount(); ++i) shape(data.Output(i), 3 + i);
}

struct GraphBench {
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession>(); // every curve drawn
    CKTV_Data& data = session->Data();
    CFStatic graph;
    QImage image;

    explicit GraphBench(int ratioPercent) {
        const qreal ratio = ratioPercent / 100.0;
        graph.SetViewState(&session->View());
        graph.Attach(&data);
        graph.show(); // mouse events reach a visible widget only
        ShapeCurves(data);
        graph.SelectOutput(2);
        graph.Redraw(3);
        image = QImage(graph.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
    }
    void Render() {
        graph.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    void Mouse(QEvent::Type type, QPoint p) {
        QMouseEvent event(type, QPointF(p), graph.mapToGlobal(QPointF(p)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&graph, &event);
    }
};

// A repaint with nothing changed (an expose, a hover that changes no band).
void PaintGraph(benchmark::State& state) {
    GraphBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) bench.Render();
}

// A repaint after another channel than the edited one changed: every curve is painted anew.
void PaintGraphAllCurvesChanged(benchmark::State& state) {
    GraphBench bench(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        const bool odd = ++step % 2 != 0;
        bench.data.Mic(0).Band(2).SetGainIndex(odd ? 350 : 250);
        bench.Render();
    }
}

// A repaint after every channel changed (a program recalled, a level moved), with a room
// measurement of the edited channel: its measured and its predicted curve are drawn as well.
void PaintGraphEveryCurveWithTuning(benchmark::State& state) {
    GraphBench bench(static_cast<int>(state.range(0)));
    CTuningSession session;
    session.SetMeasurement(TuningChannel::SL, MakeSyntheticRoom(7).measurement); // output 2
    bench.graph.SetTuningSession(&session);
    CChannelModel* channels[] = {&bench.data.Effect(),  &bench.data.Mic(0),    &bench.data.Music(0),
                                 &bench.data.Output(0), &bench.data.Output(1), &bench.data.Output(2),
                                 &bench.data.Output(3), &bench.data.Output(4), &bench.data.Output(5)};
    int step = 0;
    for (auto _ : state) {
        const bool odd = ++step % 2 != 0;
        for (CChannelModel* channel : channels) channel->Band(1).SetGainIndex(odd ? 340 : 260);
        bench.Render();
    }
}

// One step of a drag of the edited channel's band and the repaint it causes.
void DragStep(benchmark::State& state) {
    GraphBench bench(static_cast<int>(state.range(0)));
    const GraphRect handle = bench.data.Output(2).Band(3).HandleRect();
    const QPoint from(handle.CenterX(), handle.CenterY());
    bench.Mouse(QEvent::MouseMove, from);
    bench.Mouse(QEvent::MouseButtonPress, from);
    int step = 0;
    for (auto _ : state) {
        const bool odd = ++step % 2 != 0;
        bench.Mouse(QEvent::MouseMove, odd ? from + QPoint(12, -15) : from);
        bench.Render();
    }
    bench.Mouse(QEvent::MouseButtonRelease, from);
    // Every step moved the band (and so its curve): the drag really happened.
    state.counters["changed"] = bench.graph.Controller().IsChanged() ? 1 : 0;
}

// Device pixel ratio in percent: a plain screen and a 200 % one.
BENCHMARK(PaintGraph)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PaintGraphAllCurvesChanged)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(PaintGraphEveryCurveWithTuning)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(DragStep)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
