// The editor's model of one processor program: the effect, the microphone and music channels and
// the six outputs. It is the one place where the model meets the live program record: it writes
// every object into the image, loads every object from a record, and picks the next parameter
// group to transmit.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/channels/Effect_Data.h"
#include "core/channels/KTV_OutData.h"
#include "core/channels/MIC_InData.h"
#include "core/channels/Music_InData.h"
#include "core/link/SendData.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/response/GraphScale.h"

using CKTV_MicRoute = std::vector<std::unique_ptr<CMIC_InData>>;
using CKTV_MusicRoute = std::vector<std::unique_ptr<CMusic_InData>>;
using CKTV_OutRoute = std::vector<std::unique_ptr<CKTV_OutData>>;

class CKTV_Data {
public:
    // Every channel edits `image`'s live program and marks and sends by `link`: the editor's
    // model works on its session's pair, a second processor's or a comparison's on its own.
    CKTV_Data(ParameterImage& image, LinkState& link);
    // The outputs keep a pointer to this container's output table, so it never moves.
    CKTV_Data(const CKTV_Data&) = delete;
    CKTV_Data& operator=(const CKTV_Data&) = delete;

    ParameterImage& Image() const { return m_image; }
    LinkState& Link() const { return m_link; }

    CEffect_Data& Effect() { return m_Effect; }
    // Element i of a route. A stray index gives the nearest element (mic and music have one
    // element, outputs six), so a caller's slip never reaches outside the routes.
    CMIC_InData& Mic(int i = 0);
    CMusic_InData& Music(int i = 0);
    CKTV_OutData& Output(int i);
    // A channel by the main view's order: 0 microphone, 1 music, 2 effect, 3.. the outputs (a
    // stray index gives the nearest).
    CChannelModel& Channel(int index);
    int MicCount() const { return static_cast<int>(m_MicRoute.size()); }
    int MusicCount() const { return static_cast<int>(m_MusicRoute.size()); }
    int OutputCount() const { return static_cast<int>(m_OutRoute.size()); }

    // The next frame to transmit: the first pending group in the fixed order effect,
    // microphone, music, outputs 0..5 (written into the live image first), or, with nothing
    // pending, the meter poll (system item 3 of program 0). One frame per call.
    SendDataPtr NextPendingFrame();
    // Writes every object into the image's live program without sending anything.
    void StoreToImage();
    // Every object's values as a program record, the live program being left as it is (it holds
    // what was last sent).
    ProgramRecord ValuesRecord();
    // Loads every object from a program record. The effect is loaded only for number 0 or 10;
    // any other number (a file load passes -1) keeps it. Marks nothing pending.
    void LoadFromRecord(const ProgramRecord& record, int number);
    // Every pending flag of every object := 0.
    void ClearPending();
    // Hands the graph's plot rectangle to every object's curve.
    void SetGraphSize(const GraphRect& plot);
    // Each output alone in its own link group.
    void ResetOutputMap();
    // Link group of each output; outputs with equal numbers are linked and follow each other.
    // The groups belong to this model, so a model built for another purpose never touches them.
    std::array<int, OUTPUT_COUNT>& OutputLinkGroup() { return m_OutputLinkGroup; }
    const std::array<int, OUTPUT_COUNT>& OutputLinkGroup() const { return m_OutputLinkGroup; }

private:
    ParameterImage& m_image;
    LinkState& m_link;
    CEffect_Data m_Effect;
    CKTV_MicRoute m_MicRoute;
    CKTV_MusicRoute m_MusicRoute;
    CKTV_OutRoute m_OutRoute;
    std::array<CKTV_OutData*, OUTPUT_COUNT> m_OutputTable{};
    std::array<int, OUTPUT_COUNT> m_OutputLinkGroup{};
};

// A model with an image and a link state of its own, for reading records through the models
// (reports, comparisons, checks) without touching any session's state. Large: keep it on the heap.
struct SelfContainedModel {
    ParameterImage image{};
    LinkState link;
    CKTV_Data data{image, link};
};
