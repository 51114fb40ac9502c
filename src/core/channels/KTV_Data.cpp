/*
 * Builds the program's model: the effect, one microphone, one music channel and OUTPUT_COUNT
 * outputs. It binds every channel to the shared image and link state, and gives each output
 * pointers to the output table and link-group array held here, so linked outputs can reach each
 * other. One pending frame is drawn per call in a fixed order, with a meter poll when nothing is
 * pending. ValuesRecord stores everything into the live program, copies it out, and puts the
 * previous contents back.
 */
#include "core/channels/KTV_Data.h"

#include <algorithm>

#include "core/link/FrameBuilder.h"
#include "core/model/LinkState.h"

namespace {
// Clamps the index into the route. For example, with six outputs, 9 gives element 5 and -2 gives
// element 0. The route must not be empty, and the constructor puts at least one element in each.
template <typename Route>
auto& Element(Route& route, int i) {
    return *route[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(route.size()) - 1))];
}
} // namespace

// The table holds raw pointers to objects owned by unique_ptr, so they stay valid as the vectors
// grow. The copy constructor is deleted so the table and group array handed to the outputs never
// move.
CKTV_Data::CKTV_Data(ParameterImage& image, LinkState& link) : m_image(image), m_link(link) {
    m_MicRoute.push_back(std::make_unique<CMIC_InData>());
    m_MusicRoute.push_back(std::make_unique<CMusic_InData>());
    for (int i = 0; i < OUTPUT_COUNT; ++i) {
        m_OutRoute.push_back(std::make_unique<CKTV_OutData>(i));
        m_OutputTable[static_cast<std::size_t>(i)] = m_OutRoute.back().get();
    }
    // The channels are bound before the outputs get the table, and ResetOutputMap runs last so
    // each output starts in its own link group.
    for (int c = 0; c < CHANNEL_COUNT; ++c) Channel(c).BindTo(image, link);
    for (auto& out : m_OutRoute) out->SetOutputTable(m_OutputTable.data(), m_OutputLinkGroup.data());
    ResetOutputMap();
}

CMIC_InData& CKTV_Data::Mic(int i) { return Element(m_MicRoute, i); }
CMusic_InData& CKTV_Data::Music(int i) { return Element(m_MusicRoute, i); }
CKTV_OutData& CKTV_Data::Output(int i) { return Element(m_OutRoute, i); }

// Indexes 3 and up map to output index - 3, and a negative index maps to output 0. For example,
// Channel(8) gives Output(5), and Channel(20) asks for Output(17), which clamps to the last
// output.
CChannelModel& CKTV_Data::Channel(int index) {
    switch (index) {
    case 0: return Mic();
    case 1: return Music();
    case 2: return Effect();
    default: return Output(index < 0 ? 0 : index - 3);
    }
}

// Each object may give at most one frame, and the first non-null one wins, so effect groups always
// go before any channel's.
SendDataPtr CKTV_Data::NextPendingFrame() {
    if (SendDataPtr frame = m_Effect.NextPendingFrame()) return frame;
    for (auto& mic : m_MicRoute)
        if (SendDataPtr frame = mic->NextPendingFrame()) return frame;
    for (auto& music : m_MusicRoute)
        if (SendDataPtr frame = music->NextPendingFrame()) return frame;
    for (auto& out : m_OutRoute)
        if (SendDataPtr frame = out->NextPendingFrame()) return frame;
    // With nothing pending, a meter read of program 0 is built from the same image and link state.
    return CFrameBuilder(m_image, m_link).SystemRead(ESystemItem::Meters, 0, m_link.deviceId);
}

void CKTV_Data::StoreToImage() {
    m_Effect.StoreAll();
    for (auto& mic : m_MicRoute) mic->StoreAll();
    for (auto& music : m_MusicRoute) music->StoreAll();
    for (auto& out : m_OutRoute) out->StoreAll();
}

// live is a reference into the image, so assigning sent back restores exactly what was there
// before the store.
ProgramRecord CKTV_Data::ValuesRecord() {
    ProgramRecord& live = m_image.Live();
    const ProgramRecord sent = live;
    StoreToImage();
    const ProgramRecord values = live;
    live = sent;
    return values;
}

void CKTV_Data::LoadFromRecord(const ProgramRecord& record, int number) {
    // Any other number keeps the effect as it is.
    if (number == 0 || number == 10) m_Effect.LoadFromBlock(record.effect);
    Mic().LoadFromBlock(record.mic);
    Music().LoadFromBlock(record.music);
    for (int k = 0; k < OUTPUT_COUNT; ++k) Output(k).LoadFromBlock(record.out[k]);
}

void CKTV_Data::ClearPending() {
    m_Effect.ClearPending();
    for (auto& mic : m_MicRoute) mic->ClearPending();
    for (auto& music : m_MusicRoute) music->ClearPending();
    for (auto& out : m_OutRoute) out->ClearPending();
}

void CKTV_Data::SetGraphSize(const GraphRect& plot) {
    m_Effect.SetGraphSize(plot);
    for (auto& mic : m_MicRoute) mic->SetGraphSize(plot);
    for (auto& music : m_MusicRoute) music->SetGraphSize(plot);
    for (auto& out : m_OutRoute) out->SetGraphSize(plot);
}

// Gives output i group i, so no two outputs match and none are linked.
void CKTV_Data::ResetOutputMap() {
    for (int i = 0; i < OUTPUT_COUNT; ++i) m_OutputLinkGroup[static_cast<std::size_t>(i)] = i;
}
