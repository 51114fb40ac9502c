// How the editor shows and edits the processor, none of which the processor holds: the visible
// panel, the curve switches, and the rows last chosen in the lists.
// The editor's session owns one; it sits below the response and device code, which both read it.
#pragma once

#include "core/model/DataDefine.h"

constexpr int PANEL_EFFECT = 0, PANEL_MIC = 1, PANEL_MUSIC = 2, PANEL_OUTPUT = 3;

struct EditorViewState {
    int panel = PANEL_EFFECT;                                      // the visible panel, PANEL_*
    int panelChannel = 0;                                          // output index 0..5 while the output panel shows
    int curveVisible[CHANNEL_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1}; // 1 = the channel's curve is drawn
    int outputEqRow[OUTPUT_COUNT] = {}; // per output the EQ row last edited (0..6 bands, 7 high-
                                        // pass, 8 low-pass), kept for the whole run
    int effectRow = 0;                  // the row 0..8 chosen in the effect quick list

    void Reset() { *this = EditorViewState(); } // the state at start-up
};
static_assert(CHANNEL_COUNT == 9, "curveVisible's initialiser lists every channel");
