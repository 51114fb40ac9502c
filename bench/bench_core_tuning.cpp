// Room tuning: the automatic EQ on each seeded synthetic room of the tests (time per run, with the
// RMS deviation before and after as counters), importing a dense measurement export, and the
// predicted curve a graph redraws on every drag step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/channels/KTV_OutData.h"
#include "core/model/DataDefine.h"
#include "core/tuning/AutoEq.h"
#include "core/tuning/GridCurve.h"
#include "core/tuning/MeasuredResponse.h"
#include "core/tuning/SyntheticRoom.h"

namespace {

void BM_AutoEqSyntheticRoom(benchmark::State& state) {
    const SyntheticRoom room = MakeSyntheticRoom(static_cast<std::uint32_t>(state.range(0)));
    CKTV_OutData output(0);
    AutoEqResult eq;
    for (auto _ : state) {
        eq = ComputeAutoEq(room.measurement, FlatTarget(), output);
        benchmark::DoNotOptimize(eq.bands.data());
    }
    state.counters["resonances"] = static_cast<double>(room.resonances.size());
    state.counters["rms_before_dB"] = eq.rmsBefore;
    state.counters["rms_after_dB"] = eq.rmsAfter;
}
// The seeds of the auto-EQ test.
BENCHMARK(BM_AutoEqSyntheticRoom)->DenseRange(1, 24)->Unit(benchmark::kMillisecond);

// A linear-frequency export of 65536 bins up to 24 kHz, as measurement programs write without
// smoothing.
void BM_ImportDenseMeasurement(benchmark::State& state) {
    std::string text = "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    char line[64];
    for (int k = 1; k <= 65536; ++k) {
        const double hz = k * 24000.0 / 65536;
        std::snprintf(line, sizeof line, "%.4f %.3f %.2f\n", hz, 80.0 + 3.0 * std::sin(hz / 300.0), 0.0);
        text += line;
    }
    for (auto _ : state) {
        ResponseLoad load = MeasurementFromText(text, "dense.txt");
        benchmark::DoNotOptimize(load.response.db.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ImportDenseMeasurement)->Unit(benchmark::kMillisecond);

void BM_PredictedResponse(benchmark::State& state) {
    const SyntheticRoom room = MakeSyntheticRoom(1);
    CKTV_OutData output(0);
    for (auto _ : state) {
        GridCurve predicted = PredictedResponse(room.measurement.db, output);
        benchmark::DoNotOptimize(predicted.data());
    }
}
BENCHMARK(BM_PredictedResponse);

} // namespace

BENCHMARK_MAIN();
