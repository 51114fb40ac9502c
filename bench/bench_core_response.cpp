// Cost of the response maths on a drag step: one band's curve, and every curve of all nine
// channels recomputed and summed (what a full graph refresh asks of the core).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/response/Filter.h"
#include "core/response/KTVEQ.h"

namespace {

const GraphRect kPlot{35, 10, 635, 310};

void BM_PeakingComputeResponse(benchmark::State& state) {
    CFilter band;
    band.SetGraphSize(kPlot);
    band.SetFrequency(1000, false);
    band.SetGainIndex(360);
    for (auto _ : state) {
        band.ComputeResponse();
        benchmark::DoNotOptimize(band.GetCurve());
    }
}
BENCHMARK(BM_PeakingComputeResponse);

// The heaviest band: four sections.
void BM_Crossover48ComputeResponse(benchmark::State& state) {
    CFilter band;
    band.SetEqBand(false);
    band.SetType(FILTER_LOW_PASS);
    band.SetGraphSize(kPlot);
    band.SetFamily(FAMILY_LINKWITZ_RILEY, false);
    band.SetSlope(SLOPE_48, false);
    band.SetFrequency(8000, false);
    for (auto _ : state) {
        band.ComputeResponse();
        benchmark::DoNotOptimize(band.GetCurve());
    }
}
BENCHMARK(BM_Crossover48ComputeResponse);

// 1 mic (11 filters), 1 music (11), effect (5), 6 outputs (9 each), every band active.
std::vector<std::unique_ptr<CKTVEQ>> AllChannels() {
    std::vector<std::unique_ptr<CKTVEQ>> sets;
    sets.push_back(std::make_unique<CKTVEQ>(EqSetKind::Mic));
    sets.push_back(std::make_unique<CKTVEQ>(EqSetKind::Music));
    sets.push_back(std::make_unique<CKTVEQ>(EqSetKind::Effect));
    for (int i = 0; i < 5; ++i) sets.push_back(std::make_unique<CKTVEQ>(EqSetKind::Output));
    sets.push_back(std::make_unique<CKTVEQ>(EqSetKind::Subwoofer));
    for (auto& set : sets) {
        set->SetGraphSize(kPlot);
        for (int i = 0; i < set->GetPeqCount(); ++i) set->GetBand(i).SetGainIndex(300 + (i % 2 ? 40 : -40));
        set->HighPass().SetFrequency(40, false);
        set->HighPass().SetSlope(SLOPE_24, false);
        set->LowPass().SetFrequency(set->LowPass().GetChannelKind() == CHANNEL_SUBWOOFER ? 100 : 16000, false);
    }
    return sets;
}

void BM_AllChannelsRecomputeAndSum(benchmark::State& state) {
    auto sets = AllChannels();
    int filters = 0;
    for (auto& set : sets) filters += set->GetSize();
    for (auto _ : state) {
        for (auto& set : sets) {
            for (int i = 0; i < set->GetSize(); ++i) set->GetBand(i).ComputeResponse();
            set->SumCurve();
            benchmark::DoNotOptimize(set->Points());
        }
    }
    state.counters["filters"] = filters;
}
BENCHMARK(BM_AllChannelsRecomputeAndSum);

void BM_AllChannelsSumOnly(benchmark::State& state) {
    auto sets = AllChannels();
    for (auto _ : state) {
        for (auto& set : sets) {
            set->SumCurve();
            benchmark::DoNotOptimize(set->Points());
        }
    }
}
BENCHMARK(BM_AllChannelsSumOnly);

} // namespace

// Loading every channel object from a whole program record, as after the live program arrived:
// 81 filters decoded and their curves computed.
void BM_LoadFromRecordFullProgram(benchmark::State& state) {
    auto model = std::make_unique<SelfContainedModel>();
    model->image.Init();
    CKTV_Data& data = model->data;
    data.StoreToImage();
    ProgramRecord record = model->image.Live();
    // Switch every EQ band on so that each one computes a real curve.
    auto bandsOn = [](std::uint8_t* block, int count) {
        for (int i = 0; i < count; ++i) Wr16(block + i * GROUP_SIZE + BandOff::GAIN, 630);
    };
    bandsOn(record.mic, 9);
    bandsOn(record.music, 9);
    bandsOn(record.effect, 3);
    for (auto& out : record.out) bandsOn(out, 7);
    for (auto _ : state) {
        data.LoadFromRecord(record, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadFromRecordFullProgram);

BENCHMARK_MAIN();
