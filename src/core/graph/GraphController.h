// The response graph without its window: which channel is edited, which band the pointer is on,
// how a mouse move or a button becomes a drag of that band, when the owner is told about a change,
// and where the fixed parts of the picture (grid, axis labels) go. The Qt widget forwards its
// mouse positions and timer ticks here and paints what this object reports.
#pragma once

#include "core/response/Filter.h"
#include "core/response/GraphScale.h"
#include "core/response/PlotMapping.h"

class CKTV_Data;
struct EditorViewState;
class CChannelModel;
class CKTVEQ;

// A text placed at a window pixel: (x, y) is the top-left corner of the text.
struct GraphText {
    const char* text = "";
    int x = 0;
    int y = 0;
};

class CGraphController {
public:
    // What is edited.
    static constexpr int MODE_NONE = 0;
    static constexpr int MODE_EFFECT = 1;
    static constexpr int MODE_MIC = 2;
    static constexpr int MODE_MUSIC = 3;
    static constexpr int MODE_OUTPUT = 4;
    // Channel ids of the change notification: effect 0, then base + channel index.
    static constexpr int CHANNEL_ID_EFFECT = 0;
    static constexpr int CHANNEL_ID_MIC = 256;
    static constexpr int CHANNEL_ID_MUSIC = 512;
    static constexpr int CHANNEL_ID_OUTPUT = 768;

    // Margins of the plot inside the window.
    static constexpr int MARGIN_LEFT = GraphScale::PLOT_LEFT;
    static constexpr int MARGIN_TOP = GraphScale::PLOT_TOP;
    static constexpr int MARGIN_RIGHT = GraphScale::PLOT_RIGHT_MARGIN;
    static constexpr int MARGIN_BOTTOM = GraphScale::PLOT_BOTTOM_MARGIN;

    static constexpr int AXIS_LABEL_COUNT = 17; // 7 levels, 10 frequencies
    static constexpr int LEVEL_LINE_COUNT = 12; // every 5 dB, the last on the bottom edge
    static constexpr int MAX_DRAWN_CURVES = 10; // nine channels and the edited one again

    enum class TextAlign { Left, Center, Right };
    // The part of the target band the pointer is on or drags.
    enum class Part { None, Handle, LeftMarker, RightMarker };

    // Stores the container, computes the client and plot rectangles and the grid, and hands the
    // plot to every channel (which places its curve and its bands' handles).
    void Attach(CKTV_Data* data, int clientWidth, int clientHeight);
    // The window changed size: the same as attaching again to the same container.
    void Resize(int clientWidth, int clientHeight);
    bool IsAttached() const { return m_pData != nullptr; }
    // The curve switches to follow; without a view state every curve is drawn.
    void SetViewState(const EditorViewState* view) { m_pView = view; }

    // --- Selection --------------------------------------------------------------------------
    // Each sets the edit set, the mode and the channel id and drops the target and the selected
    // band. An index outside the channel's route is taken as the nearest channel, so the id always
    // names a real one.
    void SelectEffect();
    void SelectMic(int i);
    void SelectMusic(int i);
    void SelectOutput(int i);
    // 0 hides the handles and ignores the mouse; anything outside 0..4 counts as 0. Drops the
    // selected band.
    void SetMode(int mode);
    // The band a panel has chosen in its list, -1 for none. A pointer move that changes the
    // picture sets it back to -1.
    void SetSelectedBand(int bandIndex) { m_nSelectedBand = bandIndex; }

    int Mode() const { return m_nMode; }
    int ChannelId() const { return m_nChannelId; }
    int HitIndex() const { return m_nHitIndex; }
    int SelectedBand() const { return m_nSelectedBand; }
    bool IsHover() const { return m_bHover; }
    bool IsChanged() const { return m_bChanged; }
    CKTVEQ* EditSet() const;
    CChannelModel* EditChannel() const { return m_pEditChannel; }
    // The band under the pointer or being dragged, or none.
    CFilter* Target() const;
    // A channel is edited: modes 1..4 with an edit set.
    bool IsEditing() const;

    // --- Pointer ----------------------------------------------------------------------------
    // Pointer tracking and dragging. Returns whether the picture changed (and then the selected
    // band is -1: the pointer's band is shown).
    bool MouseMove(int x, int y);
    // Left button down: starts dragging the hovered handle (remembering where in it the pointer
    // took it) or, on a peaking band, the hovered bandwidth marker of the target.
    void ButtonDown(int x, int y);
    // Left button up: nothing is hovered or dragged any more; the target stays.
    void ButtonUp();
    // What of the target the pointer is on and what it drags (one part each, the target's only).
    Part HoveredPart() const { return m_HoveredPart; }
    Part DraggedPart() const { return m_DraggedPart; }
    // The pointer minus the handle's centre at the button-down of a handle drag.
    GraphPoint GrabOffset() const { return m_ptGrab; }
    // Mouse wheel over the target's handle, notches > 0 away from the user: a peaking band's
    // bandwidth by 0.01 octave a notch (coarse: 0.1), or with gain set its gain by 0.1 dB (any EQ
    // band); a crossover's slope by one step. Returns whether the band changed; the change is then
    // reported by Tick like a drag's.
    bool Wheel(int notches, bool coarse, bool gain);
    // Arrow keys on the selected EQ band (the panel's, else the target): gridSteps points of the
    // frequency grid and gainSteps tenths of a dB. Returns whether the band changed.
    bool StepFocusBand(int gridSteps, int gainSteps);
    // The 50 ms tick: true (once) when a drag changed something since the last notification;
    // wParam is the band's index in the edit set, lParam the channel id.
    bool Tick(int& wParam, int& lParam);

    // --- What to paint ------------------------------------------------------------------------
    const GraphRect& ClientRect() const { return m_rcClient; }
    const GraphRect& PlotRect() const { return m_rcPlot; }
    // How frequency and level map to the plot's pixels.
    const PlotMapping& Plot() const { return m_Plot; }
    // x of grid frequency i (GraphScale::GridFrequencies).
    int GridX(int i) const;
    // y of horizontal grid line k = 1..12.
    int LevelLineY(int k) const;
    // The level and frequency labels of the axes.
    void AxisLabels(GraphText (&out)[AXIS_LABEL_COUNT]) const;
    // Shaded and labelled: the panel's selected band, else the target; none unless editing.
    const CFilter* FocusBand() const;
    // The target when it is a peaking band of the edited channel (its bandwidth markers show).
    const CFilter* MarkerBand() const;
    // Recomputes and lists the curves to draw, bottom first: effect, microphone 0, music 0,
    // outputs 0..5 where their visibility flag is set, then the edited channel again. Returns
    // the count.
    int CurvesToDraw(const CChannelModel* (&out)[MAX_DRAWN_CURVES]) const;
    // How a band's number sits in its handle square.
    TextAlign HandleNumberAlign(const CFilter& band) const;

private:
    void Select(CChannelModel* channel, int mode, int channelId);
    void DropTarget();
    // Lets go of whatever part of the target was hovered or dragged.
    void Release();
    // Looks for a band under the pointer; it becomes the target. Returns whether one was found.
    bool ScanForTarget(int x, int y);
    bool TrackCrossover(int x, int y);
    bool TrackEqBand(int x, int y);
    // Drags the target's handle so that its centre keeps the grab offset from the pointer.
    bool DragHandleTo(CFilter& band, int x, int y);
    // The frequency of the crossover facing `band` in the edit set.
    int OtherCrossoverFrequency(const CFilter& band) const;

    CKTV_Data* m_pData = nullptr;
    const EditorViewState* m_pView = nullptr;
    CChannelModel* m_pEditChannel = nullptr;
    int m_nTargetIndex = -1; // kept as an index so it can never outlive its band
    int m_nMode = MODE_NONE;
    int m_nChannelId = CHANNEL_ID_EFFECT;
    int m_nHitIndex = 0;
    int m_nSelectedBand = -1;
    bool m_bHover = false;
    bool m_bChanged = false;
    Part m_HoveredPart = Part::None;
    Part m_DraggedPart = Part::None;
    GraphPoint m_ptGrab;
    GraphRect m_rcClient;
    GraphRect m_rcPlot;
    PlotMapping m_Plot;
    int m_GridX[GraphScale::GRID_LINE_COUNT] = {};
};
