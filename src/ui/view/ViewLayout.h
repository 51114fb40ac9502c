// Where every control of the main view sits and what it says: the fixed layout in dialog units,
// the lettering of its buttons and labels, and the building of its controls. The builders make
// each control, placed and lettered, as a child of the view and hand it over; the view connects
// what they do.
#pragma once

#include <QRect>
#include <QSize>

#include "core/model/DataDefine.h"
#include "core/model/FieldTable.h"
#include "core/model/Language.h"
#include "core/model/ValueScale.h"

class QLineEdit;
class QWidget;
class CBitmapSlider;
class CEnTabCtrl;
class CFStatic;
class CFontStatic;
class CGradientProgressCtrl;
class CLevelMeter;
class CNumEdit;
class CXPButton;

namespace ViewLayout {

// The view's whole area.
QSize ViewSize();

// Channel buttons 6700..6708: MIC, MUSIC, EFFECT, then the outputs L, R, SL, SR, CEN, SW.
extern const BiText kChannelNames[CHANNEL_COUNT];

// The etched group frames: 0 channel buttons, 1 meters with mutes, 2 master volumes.
QRect QuickFrameRect(int i);

// Master sections: fader, field and curve switch places, fader range, field format.
constexpr int kMasterCount = 3;
struct MasterLayout {
    int faderX, fieldX, switchX;
    // The section's volume row in the field table, which gives its scale.
    FieldBlock block;
    const char* key;
    int maxChars;
    int faderId, fieldId;
};
extern const MasterLayout kMaster[kMasterCount];
const ValueScale& MasterScale(int section);
extern const BiText kSectionNames[kMasterCount];

// Shown beside the link button and in the title while the built-in simulator is linked, so
// nobody takes it for a real processor.
extern const BiText kSimulated;

// --- The controls, in the order the view makes them (the order of the focus chain) ------------
struct TopButtons {
    CXPButton* language;
    CXPButton* device;
    CXPButton* report;
    CXPButton* program;
    CXPButton* link;
};
TopButtons BuildTopButtons(QWidget* view);
// The simulator's mark beside the link button, hidden.
CFontStatic* BuildSimulatedMark(QWidget* view);
// Where the line's health shows (the file confirmations take the same place).
QRect LineHealthRect();
// The confirmations of file actions, in the free part of the top strip; hidden.
CFontStatic* BuildStatus(QWidget* view);
CGradientProgressCtrl* BuildProgress(QWidget* view);
CFStatic* BuildGraph(QWidget* view);
CXPButton* BuildChannelButton(QWidget* view, int channel);
// Output i (0..5): its meter, mute, curve switch and name under it.
struct OutputColumn {
    CLevelMeter* meter;
    CXPButton* mute;
    CXPButton* curveSwitch;
    CFontStatic* label;
};
OutputColumn BuildOutputColumn(QWidget* view, int output);
// Master section s: its fader, field, the curve switch of its channel and its name.
struct MasterSection {
    CBitmapSlider* fader;
    CNumEdit* field;
    int curveChannel;
    CXPButton* curveSwitch;
    CFontStatic* label;
};
MasterSection BuildMasterSection(QWidget* view, int section);
// The framed host of the channel panels, in the program's custom look.
CEnTabCtrl* BuildPanelHost(QWidget* view);
// The name field: it takes the names but is not shown.
QLineEdit* BuildNameField(QWidget* view);

} // namespace ViewLayout
