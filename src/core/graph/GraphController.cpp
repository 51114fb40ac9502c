/*
 * Turns pointer, wheel and key steps over the response graph into edits of one channel's EQ bands,
 * and supplies what the painter needs. Attach and Resize fix the plot rectangle, its mapping and
 * the grid columns; the Select calls pick the edited channel and mode and drop any target band.
 * MouseMove finds a target band or follows the part being dragged, ButtonDown starts a drag of the
 * hovered part and ButtonUp ends it. Every edit sets m_bChanged and m_nHitIndex, which Tick
 * reports once together with the channel ID. The painting helpers give axis labels, grid and level
 * lines, the focus and marker bands and the curves to draw.
 */
#include "core/graph/GraphController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/channels/KTV_Data.h"
#include "core/model/EditorViewState.h"
#include "core/model/Scales.h"
#include "core/response/FrequencyLimits.h"
#include "core/response/KTVEQ.h"

namespace {

// Where a channel's curve switch sits in EditorViewState::curveVisible.
constexpr int VISIBLE_MIC = 0;
// VISIBLE_OUTPUT0 is the first output's index; output i sits at VISIBLE_OUTPUT0 + i, up to
// CHANNEL_COUNT.
constexpr int VISIBLE_MUSIC = 1;
constexpr int VISIBLE_EFFECT = 2;
constexpr int VISIBLE_OUTPUT0 = 3;

// Only such bands have bandwidth markers to show and drag.
bool IsPeaking(const CFilter& band) { return band.IsEqBand() && band.GetType() == FILTER_PEQ; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Attaching and selecting

void CGraphController::Attach(CKTV_Data* data, int clientWidth, int clientHeight) {
    // Resize runs after the pointer is stored, so the data also learns the plot size.
    m_pData = data;
    Resize(clientWidth, clientHeight);
}

void CGraphController::Resize(int clientWidth, int clientHeight) {
    // Negative sizes count as 0.
    m_rcClient = {0, 0, std::max(clientWidth, 0), std::max(clientHeight, 0)};
    // A window smaller than its margins gets an empty plot rather than a negative one.
    m_rcPlot.left = MARGIN_LEFT;
    m_rcPlot.top = MARGIN_TOP;
    // With a client width smaller than both margins, right equals left and the plot is zero wide.
    m_rcPlot.right = std::max(m_rcClient.right - MARGIN_RIGHT, m_rcPlot.left);
    m_rcPlot.bottom = std::max(m_rcClient.bottom - MARGIN_BOTTOM, m_rcPlot.top);
    // The grid columns depend on the mapping, so both are rebuilt on every resize.
    m_Plot = PlotMapping::Of(m_rcPlot);
    for (int i = 0; i < GraphScale::GRID_LINE_COUNT; ++i) m_GridX[i] = m_Plot.X(GraphScale::GridFrequencies[i]);
    if (m_pData) m_pData->SetGraphSize(m_rcPlot);
}

void CGraphController::Select(CChannelModel* channel, int mode, int channelId) {
    // DropTarget comes first, so no drag or target of the previous channel survives the switch.
    DropTarget();
    m_bHover = false;
    m_nSelectedBand = -1;
    m_pEditChannel = channel;
    m_nMode = mode;
    m_nChannelId = channelId;
}

void CGraphController::SelectEffect() {
    if (!m_pData) return;
    Select(&m_pData->Effect(), MODE_EFFECT, CHANNEL_ID_EFFECT);
}

void CGraphController::SelectMic(int i) {
    // With no microphones the current selection stays. An index past the end is clamped: 5 with
    // two microphones selects microphone 1, with ID CHANNEL_ID_MIC + 1.
    if (!m_pData || m_pData->MicCount() == 0) return;
    i = std::clamp(i, 0, m_pData->MicCount() - 1);
    Select(&m_pData->Mic(i), MODE_MIC, CHANNEL_ID_MIC + i);
}

void CGraphController::SelectMusic(int i) {
    if (!m_pData || m_pData->MusicCount() == 0) return;
    i = std::clamp(i, 0, m_pData->MusicCount() - 1);
    Select(&m_pData->Music(i), MODE_MUSIC, CHANNEL_ID_MUSIC + i);
}

void CGraphController::SelectOutput(int i) {
    if (!m_pData || m_pData->OutputCount() == 0) return;
    i = std::clamp(i, 0, m_pData->OutputCount() - 1);
    Select(&m_pData->Output(i), MODE_OUTPUT, CHANNEL_ID_OUTPUT + i);
}

void CGraphController::SetMode(int mode) {
    // An unknown mode counts as MODE_NONE; the target band is kept.
    m_nMode = mode >= MODE_NONE && mode <= MODE_OUTPUT ? mode : MODE_NONE;
    m_nSelectedBand = -1;
    if (m_nMode == MODE_NONE) m_bHover = false; // the mouse no longer grabs anything
}

CKTVEQ* CGraphController::EditSet() const { return m_pEditChannel ? &m_pEditChannel->EQ() : nullptr; }

// Both a mode and a channel are needed; a mode alone still edits nothing.
bool CGraphController::IsEditing() const { return m_nMode != MODE_NONE && m_pEditChannel != nullptr; }

CFilter* CGraphController::Target() const {
    CKTVEQ* set = EditSet();
    // An index of -1 or past the end of the set gives no target.
    if (!set || !set->IsValidIndex(m_nTargetIndex)) return nullptr;
    return &set->GetBand(m_nTargetIndex);
}

void CGraphController::DropTarget() {
    // A band left behind by a channel switch must not keep a drag that no button-up will end.
    Release();
    // Unlike Release, this also forgets which band is the target.
    m_nTargetIndex = -1;
}

void CGraphController::Release() {
    m_HoveredPart = Part::None;
    m_DraggedPart = Part::None;
}

// ---------------------------------------------------------------------------------------------
// Pointer tracking

bool CGraphController::ScanForTarget(int x, int y) {
    // Runs only after IsEditing has succeeded, so the edit set exists. A hit makes that band both
    // the target and the band Tick reports.
    const int hit = EditSet()->HitTest(x, y);
    if (hit < 0) {
        // The last band stays the target (its label stays up) but is no longer under the pointer.
        Release();
        m_bHover = false;
        return false;
    }
    Release();
    m_nTargetIndex = hit;
    m_nHitIndex = hit;
    m_HoveredPart = Part::Handle;
    m_bHover = true;
    return true;
}

bool CGraphController::MouseMove(int x, int y) {
    if (!IsEditing()) return false;
    CFilter* target = Target();
    // Without a target the pointer searches; an EQ band and a crossover are followed in different
    // ways.
    const bool redraw = !target ? ScanForTarget(x, y) : target->IsEqBand() ? TrackEqBand(x, y) : TrackCrossover(x, y);
    // Once the pointer changes the picture, the band under it is the one shown, not the panel's.
    if (redraw) m_nSelectedBand = -1;
    return redraw;
}

bool CGraphController::TrackCrossover(int x, int y) {
    CFilter& band = *Target();
    // Read before the hit tests, so a drag goes on when the pointer leaves the handle.
    const bool dragged = m_DraggedPart == Part::Handle;
    if (!band.HitHandle(x, y) && !dragged) {
        // An undragged crossover the pointer has left stops being the target, and true asks for a
        // redraw.
        DropTarget();
        m_bHover = false;
        return true; // its label goes
    }
    // Inside its handle the crossover counts as hovered again, so that a second press after a
    // button-up grabs it without leaving the handle first.
    if (band.HitHandle(x, y)) m_HoveredPart = Part::Handle;
    m_bHover = true;
    if (!dragged) return false;
    // The grab offset keeps the handle where it was pressed; false means the crossover did not
    // move, so nothing is marked changed.
    if (!band.DragCrossover(x - m_ptGrab.x, OtherCrossoverFrequency(band))) return false;
    m_bChanged = true;
    return true;
}

bool CGraphController::DragHandleTo(CFilter& band, int x, int y) {
    // Subtracting the grab offset stops the handle centre from jumping to the pointer: pressed 3
    // pixels right of centre, a pointer at x 103 puts the centre at 100.
    return band.DragHandle(x - m_ptGrab.x, y - m_ptGrab.y);
}

bool CGraphController::TrackEqBand(int x, int y) {
    CFilter& band = *Target();
    const bool inHandle = band.HitHandle(x, y);
    // A handle drag goes on wherever the pointer is.
    if (m_DraggedPart == Part::Handle) {
        if (inHandle) m_HoveredPart = Part::Handle;
        m_bHover = inHandle;
        const bool changed = DragHandleTo(band, x, y);
        if (changed) m_bChanged = true;
        // Also true when the pointer is outside, so the handle loses its hover look on screen.
        return changed || !inHandle;
    }
    if (inHandle) {
        m_HoveredPart = Part::Handle;
        m_bHover = true;
        return false;
    }
    // A marker drag goes on outside its marker too; over the other marker it ends.
    for (const Part marker : {Part::LeftMarker, Part::RightMarker}) {
        const bool right = marker == Part::RightMarker;
        const bool in = right ? band.HitRightMarker(x, y) : band.HitLeftMarker(x, y);
        const bool dragged = m_DraggedPart == marker;
        if (!in && !dragged) continue;
        if (in) {
            m_HoveredPart = marker;
            // Entering a marker that is not being dragged ends a drag of any other part.
            if (!dragged) m_DraggedPart = Part::None;
        }
        m_bHover = in;
        if (!dragged) return false;
        if (band.DragBandwidth(x, right)) {
            m_bChanged = true;
            return true;
        }
        // Without a change only leaving the marker needs a redraw.
        return !in;
    }
    // The pointer is on no part of the target, so any other band under it may become the target.
    return ScanForTarget(x, y);
}

int CGraphController::OtherCrossoverFrequency(const CFilter& band) const {
    const CKTVEQ& set = *EditSet();
    // Each crossover is given the opposite one's frequency.
    return band.IsHighPass() ? set.LowPass().GetFrequency() : set.HighPass().GetFrequency();
}

void CGraphController::ButtonDown(int x, int y) {
    // A press does nothing unless MouseMove left a part hovered.
    if (!IsEditing() || !m_bHover) return;
    const CFilter* target = Target();
    if (!target) return;
    if (m_HoveredPart == Part::Handle) {
        m_DraggedPart = Part::Handle;
        const GraphRect handle = target->HandleRect();
        // Stores how far the press lies from the handle centre; DragHandleTo and TrackCrossover
        // subtract it.
        m_ptGrab = {x - handle.CenterX(), y - handle.CenterY()};
    } else if (IsPeaking(*target) && m_HoveredPart != Part::None) {
        // A band that stopped being a peaking band under the pointer has no markers to drag.
        m_DraggedPart = m_HoveredPart;
    }
}

void CGraphController::ButtonUp() {
    if (!IsEditing()) return;
    Release();
    m_bHover = false;
}

bool CGraphController::Wheel(int notches, bool coarse, bool gain) {
    CFilter* band = IsEditing() ? Target() : nullptr;
    if (!band || notches == 0 || m_HoveredPart != Part::Handle) return false;
    // Band indices below the PEQ count are EQ bands; the ones after them are the crossovers.
    const bool eqBand = m_nTargetIndex < EditSet()->GetPeqCount();
    if (eqBand && gain) {
        const int before = band->GetGainIndex();
        band->SetGainIndex(before + notches);
        // A gain already at its end leaves the index unchanged, and then nothing is reported.
        if (band->GetGainIndex() == before) return false;
    } else if (eqBand && band->GetType() == FILTER_PEQ) {
        const int before = band->GetBandwidthIndex();
        // A coarse step is ten indices per notch: two coarse notches add 20.
        band->SetBandwidthIndex(before + notches * (coarse ? 10 : 1));
        if (band->GetBandwidthIndex() == before) return false;
    } else if (!eqBand && !gain) {
        // A crossover moves one slope step per wheel event whatever the notch count, stopping at 1
        // for a short slope set and at SLOPE_48 otherwise; 3 notches still add only 1.
        const int last = band->IsShortSlopeSet() ? 1 : SLOPE_48;
        const int slope = std::clamp(band->GetSlope() + (notches > 0 ? 1 : -1), 0, last);
        if (slope == band->GetSlope()) return false;
        band->SetSlope(slope, true);
    } else {
        // Gain on a crossover, or bandwidth on an EQ band that is not peaking, is ignored.
        return false;
    }
    // The band Tick will report.
    m_nHitIndex = m_nTargetIndex;
    m_bChanged = true;
    return true;
}

bool CGraphController::StepFocusBand(int gridSteps, int gainSteps) {
    if (!IsEditing()) return false;
    // A band chosen on a panel goes before the pointer's target; crossovers cannot be stepped.
    const int index = m_nSelectedBand >= 0 ? m_nSelectedBand : m_nTargetIndex;
    CKTVEQ* set = EditSet();
    if (index < 0 || index >= set->GetPeqCount()) return false;
    CFilter& band = set->GetBand(index);
    bool changed = false;
    if (gridSteps != 0) {
        int hz = band.GetFrequency();
        // NextGridHz runs once per step, so -2 makes two grid steps.
        for (int k = 0; k < std::abs(gridSteps); ++k) hz = NextGridHz(hz, gridSteps);
        hz = KeepShelfSide(band.GetType(), hz);
        if (hz != band.GetFrequency()) {
            band.SetFrequency(hz, true);
            changed = true;
        }
    }
    if (gainSteps != 0) {
        const int before = band.GetGainIndex();
        band.SetGainIndex(before + gainSteps);
        // True if the frequency or the gain moved.
        changed = changed || band.GetGainIndex() != before;
    }
    if (!changed) return false;
    m_nHitIndex = index;
    m_bChanged = true;
    return true;
}

bool CGraphController::Tick(int& wParam, int& lParam) {
    // Reports once per batch: several edits between two ticks give one report naming the last band
    // edited.
    if (!m_bChanged) return false;
    m_bChanged = false;
    wParam = m_nHitIndex;
    lParam = m_nChannelId;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Painting data

int CGraphController::GridX(int i) const { return m_GridX[std::clamp(i, 0, GraphScale::GRID_LINE_COUNT - 1)]; }

// The plot height is split into twelfths: with height 240, k 4 lies 80 pixels below the top.
int CGraphController::LevelLineY(int k) const { return m_rcPlot.top + static_cast<int>(m_rcPlot.Height() / 12.0 * k); }

void CGraphController::AxisLabels(GraphText (&out)[AXIS_LABEL_COUNT]) const {
    const int h = m_rcPlot.Height();
    // Whole-pixel twelfths, so a label can sit a pixel or two off the matching line from
    // LevelLineY.
    const int hq = h / 12;
    const int bottom = m_rcPlot.bottom;
    // The x of a frequency, moved left by back pixels.
    auto at = [this](int hz, int back) { return m_Plot.X(hz) - back; };
    const GraphText labels[AXIS_LABEL_COUNT] = {
        {"+20", 6, m_rcClient.top + 5},
        {"+10", 6, 2 * hq + 3},
        {"0dB", 6, 4 * hq + 3},
        {"-10", 6, 6 * hq + 5},
        {"-20", 6, 8 * hq + 9},
        {"-30", 6, 10 * hq + 9},
        {"-40", 6, h},
        {"20", 30, bottom},
        {"50", at(50, 8), bottom},
        {"100", at(100, 10), bottom},
        {"200", at(200, 10), bottom},
        {"500", at(500, 10), bottom},
        {"1K", at(1000, 8), bottom},
        {"2K", at(2000, 8), bottom},
        {"5K", at(5000, 8), bottom},
        {"10K", at(10000, 10), bottom},
        {"20K", at(20000, 15), bottom},
    };
    std::copy(std::begin(labels), std::end(labels), std::begin(out));
}

const CFilter* CGraphController::FocusBand() const {
    if (!IsEditing()) return nullptr;
    const CKTVEQ* set = EditSet();
    // A band number a panel passes in that the set does not have marks nothing.
    if (m_nSelectedBand >= 0) return set->IsValidIndex(m_nSelectedBand) ? &set->GetBand(m_nSelectedBand) : nullptr;
    return Target();
}

const CFilter* CGraphController::MarkerBand() const {
    if (!IsEditing()) return nullptr;
    const CFilter* target = Target();
    // Markers follow the pointer's target only; a band chosen on a panel never gets them.
    return target && IsPeaking(*target) ? target : nullptr;
}

int CGraphController::CurvesToDraw(const CChannelModel* (&out)[MAX_DRAWN_CURVES]) const {
    int n = 0;
    if (!m_pData) return 0;
    auto add = [&](CChannelModel& channel, int visibleIndex) {
        // Without a view state every curve is drawn; an index outside the switches skips the
        // curve.
        if (m_pView && (visibleIndex < 0 || visibleIndex >= CHANNEL_COUNT || m_pView->curveVisible[visibleIndex] == 0))
            return;
        // Every curve is recomputed on each call before it is handed out.
        channel.RecomputeCurve();
        out[n++] = &channel;
    };
    add(m_pData->Effect(), VISIBLE_EFFECT);
    // Only the first microphone and first music channel are drawn; outputs stop where their switch
    // index would pass CHANNEL_COUNT.
    if (m_pData->MicCount() > 0) add(m_pData->Mic(0), VISIBLE_MIC);
    if (m_pData->MusicCount() > 0) add(m_pData->Music(0), VISIBLE_MUSIC);
    for (int i = 0; i < m_pData->OutputCount() && i < CHANNEL_COUNT - VISIBLE_OUTPUT0; ++i)
        add(m_pData->Output(i), VISIBLE_OUTPUT0 + i);
    if (IsEditing()) {
        // On top, whether or not its own curve is switched on.
        m_pEditChannel->RecomputeCurve();
        // The edited channel can appear twice, once by its switch and once here; out must hold
        // MAX_DRAWN_CURVES entries for that.
        out[n++] = m_pEditChannel;
    }
    return n;
}

CGraphController::TextAlign CGraphController::HandleNumberAlign(const CFilter& band) const {
    // A handle at the plot's right edge, or a band at 20 kHz or above, puts its number on the
    // left; a band at 20 Hz or below puts it on the right.
    if (band.HandleRect().right >= m_rcPlot.right) return TextAlign::Left;
    if (band.GetFrequency() <= 20) return TextAlign::Right;
    if (band.GetFrequency() < 20000) return TextAlign::Center;
    return TextAlign::Left;
}
