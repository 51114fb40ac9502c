// Where every control of the main view sits and what it says: the fixed layout in dialog units,
// the lettering of its buttons and labels, and the building of its controls (CVexaView::
// BuildControls is defined in ViewLayout.cpp, beside the tables it places the controls by).
#pragma once

#include <QRect>
#include <QSize>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/ValueScale.h"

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
    ValueScale scale;
    int maxChars;
    int faderId, fieldId;
};
extern const MasterLayout kMaster[kMasterCount];
extern const BiText kSectionNames[kMasterCount];

// Shown beside the link button and in the title while the built-in simulator is linked, so
// nobody takes it for a real processor.
extern const BiText kSimulated;

} // namespace ViewLayout
