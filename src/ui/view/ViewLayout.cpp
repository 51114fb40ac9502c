/*
 * Builds the main view's controls and places them by dialog units, which DluRect turns into
 * pixels. Each Build function creates its widgets as children of the given view, sets their place,
 * look and ranges, and hands the pointers back for the view to keep. Tables in this file hold each
 * channel's, meter's and master section's place and bilingual text. A master section's fader range
 * and field scale both come from MasterScale, so the two always agree. Labels under the meters and
 * master fields reach down to the bottom of the quick control frame they sit in.
 */
#include "ui/view/ViewLayout.h"

#include <QLineEdit>

#include "ui/controls/BitmapSlider.h"
#include "ui/controls/EnTabCtrl.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/LevelMeter.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/graph/FStatic.h"

namespace ViewLayout {

// The whole view spans 626 by 385 dialog units; only the size of that rectangle is used.
QSize ViewSize() { return DluRect(0, 0, 626, 385).size(); }

const BiText kChannelNames[CHANNEL_COUNT] = {{"话筒", "MIC"},  {"音乐", "MUSIC"}, {"效果", "EFFECT"},
                                             {"左", "L"},      {"右", "R"},       {"左环绕", "SL"},
                                             {"右环绕", "SR"}, {"中置", "CEN"},   {"超低音", "SW"}};

// Index 0 gives the channel-button frame and 1 the meter frame; any other value, negative ones
// too, gives the master volume frame.
QRect QuickFrameRect(int i) {
    switch (i) {
    case 0: return DluRect(14, 157, 174, 75);
    case 1: return DluRect(197, 151, 280, 92);
    default: return DluRect(480, 151, 140, 92);
    }
}

const MasterLayout kMaster[kMasterCount] = {
    // The typing limit never cuts what the field shows itself ("-80.0dB" is 7 characters).
    {491, 487, 485, FieldBlock::Mic, "volume_db", 6, 1358, 1448},
    {537, 533, 531, FieldBlock::Music, "volume_db", 8, 1360, 1336},
    {581, 577, 575, FieldBlock::Effect, "effect_volume_pct", 8, 1359, 1449},
};
// A section's fader and its number field both read their range from the same block and key in
// kMaster.
const ValueScale& MasterScale(int section) { return ScaleOf(kMaster[section].block, kMaster[section].key); }
const BiText kSectionNames[kMasterCount] = {{"话筒", "MIC"}, {"音乐", "MUSIC"}, {"效果", "EFFECT"}};

const BiText kSimulated{"模拟设备", "Simulator"};

} // namespace ViewLayout

using namespace ViewLayout;

namespace {

struct Place {
    int x, y;
};
// Indexed by channel, as in kChannelNames: MIC, MUSIC and EFFECT share the lower row at y 213, L
// and R sit at 164, SL and SR at 189, and CEN and SW fill the third column at 164 and 189.
const Place kChannelPlaces[CHANNEL_COUNT] = {{20, 213}, {79, 213}, {138, 213}, {20, 164}, {79, 164},
                                             {20, 189}, {79, 189}, {138, 164}, {138, 189}};
// These are the meter columns' left edges, about 46 dialog units apart; each mute button and curve
// switch sits 9 units to the right of its column's edge.
const int kMeterX[OUTPUT_COUNT] = {204, 250, 297, 343, 390, 436};

// A label under a meter or a master fader: from the control above it (mutes and fields end at
// 234 dialog units) down to just above the group frame's bottom line, so its text never sits on
// that line.
QRect LabelUnderControl(int x, int w, const QRect& frame) {
    // Only this rectangle's left, width and top are used; its height of 1 unit is replaced by the
    // frame's bottom minus 2 minus the top, which keeps the label's text off the frame line.
    const QRect columns = DluRect(x, 234, w, 1);
    return QRect(columns.left(), columns.top(), columns.width(), frame.bottom() - 2 - columns.top());
}

// The curve switch of each master section by channel.
constexpr int kSectionChannel[kMasterCount] = {0, 1, 2};

const BiText kLanguage{"English", "中文"};
const BiText kDevice{"设备设置", "Device"};
const BiText kReport{"参数报表", "Report"};
const BiText kProgram{"程序", "Program"};
const BiText kLinkIdle{"联机", "Link"};
const BiText kLinkOn{"断开联机", "Disconnect"};
const BiText kMute{"静", "M"};

constexpr int kNameFieldHeight = 18;
constexpr int kNameFieldWeight = 500;
// When a channel button is on, it shows this colour as its accent.
constexpr QColor kLinkMark(96, 200, 255);

QString U(const char* s) { return QString::fromUtf8(s); }

CXPButton* MakeButton(QWidget* parent, const BiText& text, const QRect& place) {
    auto* button = new CXPButton(U(text.zh), U(text.en), parent);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

CFontStatic* MakeLabel(QWidget* parent, const QRect& place, int height, const QColor& colour, unsigned style) {
    auto* label = new CFontStatic(parent);
    label->setGeometry(place);
    label->SetLabel(QString(), height, colour, style);
    return label;
}

} // namespace

namespace ViewLayout {

TopButtons BuildTopButtons(QWidget* view) {
    TopButtons b;
    b.language = MakeButton(view, kLanguage, DluRect(20, 5, 45, 20));
    b.device = MakeButton(view, kDevice, DluRect(91, 5, 45, 20));
    b.report = MakeButton(view, kReport, DluRect(162, 5, 45, 20));
    b.program = MakeButton(view, kProgram, DluRect(233, 5, 45, 20));
    // While the button is on, its lettering changes from "Link" to "Disconnect" and its accent
    // turns to the green lamp colour.
    b.link = MakeButton(view, kLinkIdle, DluRect(570, 5, 56, 20));
    b.link->SetOnLettering(U(kLinkOn.zh), U(kLinkOn.en));
    b.link->SetOnAccent(SkinColour::kLampGreen);
    return b;
}

CFontStatic* BuildSimulatedMark(QWidget* view) {
    // The mark starts hidden, so nothing shows beside the link button until it is shown.
    CFontStatic* mark =
        MakeLabel(view, DluRect(420, 9, 58, 14), 14, SkinColour::kLampAmber.darker(160), CFontStatic::STYLE_CENTRE);
    mark->hide();
    return mark;
}

QRect LineHealthRect() { return DluRect(282, 9, 130, 14); }

CFontStatic* BuildStatus(QWidget* view) {
    // This label shares its row and left edge with LineHealthRect and is 6 units wider; it starts
    // hidden.
    CFontStatic* status = MakeLabel(view, DluRect(282, 9, 136, 14), 13, Qt::black, CFontStatic::STYLE_LEFT);
    status->SetWeight(400);
    status->hide();
    return status;
}

CGradientProgressCtrl* BuildProgress(QWidget* view) {
    auto* progress = new CGradientProgressCtrl(view);
    progress->setGeometry(DluRect(482, 9, 83, 14));
    // An empty range of 0 to 0 leaves the bar showing no progress until a range is set.
    progress->SetRange(0, 0);
    return progress;
}

CFStatic* BuildGraph(QWidget* view) {
    auto* graph = new CFStatic(view);
    graph->setGeometry(DluRect(20, 33, 589, 116));
    return graph;
}

CXPButton* BuildChannelButton(QWidget* view, int c) {
    CXPButton* button = MakeButton(view, kChannelNames[c], DluRect(kChannelPlaces[c].x, kChannelPlaces[c].y, 43, 14));
    button->SetOnAccent(kLinkMark);
    return button;
}

OutputColumn BuildOutputColumn(QWidget* view, int i) {
    const int x = kMeterX[i];
    OutputColumn column;
    column.meter = new CLevelMeter(view);
    column.meter->setGeometry(DluRect(x, 169, 34, 50));
    // SetupGeometry runs after setGeometry, once the meter has its final size.
    column.meter->SetupGeometry();
    column.mute = MakeButton(view, kMute, DluRect(x + 9, 223, 16, 11));
    column.mute->setFont(MakeSansFont(10, 400));
    // The curve switch has no lettering and sits above the meter at y 154, the same height as the
    // master sections' switches.
    column.curveSwitch = MakeButton(view, {"", ""}, DluRect(x + 9, 154, 16, 11));
    column.label =
        MakeLabel(view, LabelUnderControl(x - 4, 42, QuickFrameRect(1)), 12, Qt::black, CFontStatic::STYLE_CENTRE);
    column.label->SetWeight(400);
    return column;
}

MasterSection BuildMasterSection(QWidget* view, int s) {
    const MasterLayout& layout = kMaster[s];
    MasterSection section;
    section.fader = new CBitmapSlider(view, layout.faderId);
    section.fader->setGeometry(DluRect(layout.faderX, 169, 27, 55));
    section.fader->SetVertical(true);
    section.fader->SetRange(MasterScale(s).min, MasterScale(s).max);
    section.fader->SetMargin(10, 2, 2, 2);
    section.fader->SetInvertedPos(0);

    section.field = new CNumEdit(view, layout.fieldId);
    section.field->setGeometry(DluRect(layout.fieldX, 225, 33, 9));
    section.field->SetScale(MasterScale(s));
    section.field->SetLimitText(layout.maxChars);
    // The field is only 9 dialog units high: a smaller face than the panels' edits.
    section.field->setFont(MakeSansFont(12, 400));
    section.field->setAlignment(Qt::AlignCenter);
    section.field->setTextMargins(0, 0, 0, 0);
    // Without the frame the whole height holds the line of text.
    section.field->setFrame(false);

    // Sections 0, 1 and 2 map to channels 0, 1 and 2, so each master section's curve switch
    // controls the MIC, MUSIC or EFFECT curve.
    section.curveChannel = kSectionChannel[s];
    section.curveSwitch = MakeButton(view, {"", ""}, DluRect(layout.switchX, 154, 16, 11));
    section.label = MakeLabel(view, LabelUnderControl(layout.fieldX - 4, 41, QuickFrameRect(2)), 12, Qt::black,
                              CFontStatic::STYLE_CENTRE);
    section.label->SetWeight(400);
    return section;
}

CEnTabCtrl* BuildPanelHost(QWidget* view) {
    auto* host = new CEnTabCtrl(view);
    host->EnableCustomLook(true, 0x1F);
    host->setGeometry(DluRect(17, 243, 458, 142));
    host->SetBackgroundColor(SkinColour::kPanelHost);
    host->SetDrawMode(2);
    return host;
}

QLineEdit* BuildNameField(QWidget* view) {
    auto* field = new QLineEdit(view);
    // The field sits on the top strip's row, over part of the status area, but stays hidden.
    field->setGeometry(DluRect(300, 8, 170, 14));
    field->setReadOnly(true);
    field->setFont(MakeSansFont(kNameFieldHeight, kNameFieldWeight));
    // Created without the visible style: it takes the names but is not shown.
    field->hide();
    return field;
}

} // namespace ViewLayout
