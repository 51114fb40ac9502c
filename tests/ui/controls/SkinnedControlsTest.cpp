// The level meter, progress bar, labels, group frame, name edit, framed background and the shared
// style helpers.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include "ui/controls/ChEnEdit.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/EnTabCtrl.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/LevelMeter.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SxGroupBox.h"
#include "ui/dialogs/TabDlg.h"

namespace {

std::string LitMask(const CLevelMeter& meter) {
    std::string mask;
    for (int i = 0; i < CLevelMeter::kSegments; ++i) mask += meter.IsLit(i) ? '1' : '0';
    return mask; // segment 0 (bottom) first
}

TEST(LevelMeter, LevelCodesLightTheirSegments) {
    struct Case {
        int value;
        const char* mask;
    };
    const Case cases[] = {
        {0, "00000000"},  {1, "00000000"},  {2, "11000000"},  {7, "11111110"},  {8, "11111110"},  {16, "00000001"},
        {17, "00000001"}, {18, "11000001"}, {21, "11111001"}, {22, "11111111"}, {25, "11111111"},
    };
    for (const Case& c : cases) {
        CLevelMeter meter;
        meter.SetLevel(c.value);
        EXPECT_EQ(LitMask(meter), c.mask) << c.value;
    }
}

TEST(LevelMeter, CodesWithoutMeaningLeaveTheMeterAsItWas) {
    CLevelMeter meter;
    EXPECT_EQ(LitMask(meter), "11111111"); // all lit at construction
    meter.SetLevel(3);
    for (int value : {9, 12, 15, 26, -1, 255}) meter.SetLevel(value);
    EXPECT_EQ(LitMask(meter), "11100000");
}

TEST(LevelMeter, PaintsSegmentsBottomUpInTheirColours) {
    CLevelMeter meter;
    meter.resize(34, 50);
    meter.SetupGeometry();
    EXPECT_EQ(meter.SegmentHeight(), 6);
    meter.SetLevel(18); // segments 0, 1 and the top one
    const QImage image = Render(meter);
    auto centre = [&](int segment) { return image.pixelColor(meter.SegmentRect(segment).center()); };
    EXPECT_EQ(centre(0), SkinColour::kMeterLit);
    EXPECT_EQ(centre(1), SkinColour::kMeterLit);
    EXPECT_EQ(centre(2), SkinColour::kMeterUnlit);
    EXPECT_EQ(centre(7), SkinColour::kMeterTop);
    EXPECT_EQ(image.pixelColor(0, 49), SkinColour::kMeterFrame); // left edge of segment 0 is frame
    EXPECT_GT(meter.SegmentRect(0).bottom(), meter.SegmentRect(7).bottom());
}

TEST(GradientProgressCtrl, FillsByPositionOverUpperBound) {
    CGradientProgressCtrl bar;
    bar.resize(100, 10);
    bar.SetBkColor(QColor(10, 20, 30));
    bar.SetRange(0, 100);
    EXPECT_EQ(bar.GetPos(), 0);

    struct Case {
        int pos;
        int filled;
    };
    for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{50, 50}, Case{100, 100}, Case{101, 0}}) {
        bar.SetPos(c.pos);
        EXPECT_EQ(bar.FilledLength(), c.filled) << c.pos;
    }

    bar.SetPos(0); // at the lower bound: empty background
    QImage image = Render(bar);
    EXPECT_EQ(image.pixelColor(0, 5), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(99, 5), QColor(10, 20, 30));

    bar.SetPos(100); // at the upper bound: filled completely, red into blue
    image = Render(bar);
    EXPECT_GT(image.pixelColor(0, 5).red(), 245);
    EXPECT_LT(image.pixelColor(0, 5).blue(), 10);
    EXPECT_GT(image.pixelColor(99, 5).blue(), 240);
    EXPECT_LT(image.pixelColor(99, 5).red(), 15);

    bar.SetPos(50);
    image = Render(bar);
    EXPECT_EQ(image.pixelColor(60, 5), QColor(10, 20, 30));
    EXPECT_NE(image.pixelColor(40, 5), QColor(10, 20, 30));
}

TEST(GradientProgressCtrl, PercentText) {
    CGradientProgressCtrl bar;
    bar.SetRange(1, 250);
    EXPECT_EQ(bar.GetPos(), 1);
    bar.SetPos(125);
    EXPECT_EQ(bar.PercentText(), QString(" 50 %"));
    bar.SetRange(0, 0); // an empty range shows no filling and no division
    bar.SetPos(0);
    EXPECT_EQ(bar.FilledLength(), 0);
    EXPECT_EQ(bar.PercentText(), QString("  0 %"));
}

TEST(FontStatic, StyleBitsChooseTheAlignment) {
    struct Case {
        unsigned bits;
        Qt::Alignment align;
    };
    const Case cases[] = {
        {0x21, Qt::AlignHCenter}, {0xE0, Qt::AlignHCenter}, {0xC0, Qt::AlignRight},
        {0x40, Qt::AlignLeft},    {0x00, Qt::AlignHCenter}, {0x01, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        CFontStatic label;
        label.SetLabel("传输中", 20, QColor(0, 0, 128), c.bits);
        EXPECT_EQ(label.GetAlignment(), c.align) << std::hex << c.bits;
        EXPECT_EQ(label.GetHeight(), 20);
        EXPECT_EQ(label.GetTextColor(), QColor(0, 0, 128));
    }
    EXPECT_EQ(CFontStatic(nullptr, true).GetAlignment(), Qt::AlignRight);
    EXPECT_EQ(CFontStatic().GetAlignment(), Qt::AlignHCenter);
    EXPECT_EQ(CFontStatic().GetWeight(), 600);
}

TEST(FontStatic, BackgroundIsFilledOnlyOnceAColourIsGiven) {
    CFontStatic label;
    label.resize(80, 20);
    label.SetText("Delay");
    const QColor window = label.palette().color(QPalette::Window);
    EXPECT_EQ(Render(label).pixelColor(1, 1), window);
    label.SetBackColor(SkinColour::kPanel);
    EXPECT_EQ(Render(label).pixelColor(1, 1), SkinColour::kPanel);
}

TEST(SxGroupBox, DisabledFrameDrawsNoCaption) {
    for (bool enabled : {true, false}) {
        CSxGroupBox box;
        box.resize(200, 60);
        box.setEnabled(enabled);
        const QImage empty = Render(box);
        box.SetText("Link");
        EXPECT_EQ(Render(box) == empty, !enabled) << "enabled " << enabled;
    }
}

void TypeCharacter(QWidget& widget, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

TEST(ChEnEdit, RefusesDoubleByteCharactersOnlyWhenAsked) {
    CChEnEdit edit;
    TypeCharacter(edit, "A");
    TypeCharacter(edit, QString::fromUtf8("名"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("A名"));

    edit.clear();
    edit.AllowDoubleByte(false);
    TypeCharacter(edit, "A");
    TypeCharacter(edit, QString::fromUtf8("名"));
    TypeCharacter(edit, "b");
    EXPECT_EQ(edit.text(), QString("Ab"));

    // Composed and inserted text is filtered alike.
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("歌"));
    QApplication::sendEvent(&edit, &composed);
    edit.insert(QString::fromUtf8("1节2"));
    EXPECT_EQ(edit.text(), QString("Ab12"));
    EXPECT_EQ(edit.cursorPosition(), 4);
}

TEST(EnTabCtrl, CustomLookEdgesFollowTheBackground) {
    CEnTabCtrl host;
    host.EnableCustomLook(true, 0x1F);
    host.SetDrawMode(2);
    host.SetBackgroundColor(SkinColour::kPanelHost);
    EXPECT_EQ(host.TabColor(), QColor(227, 227, 238));
    EXPECT_EQ(host.LightEdge(), QColor(255, 255, 255));
    EXPECT_EQ(host.DarkEdge(), QColor(170, 170, 178));

    host.resize(100, 60);
    const QImage image = Render(host);
    EXPECT_EQ(image.pixelColor(50, 30), SkinColour::kPanelHost);
    EXPECT_EQ(image.pixelColor(50, 0), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(50, 59), QColor(170, 170, 178));
}

TEST(EnTabCtrl, LookBelongsToEachControl) {
    // The device settings' frame has the custom look whether or not a main view was built before
    // it, and a plain control beside it keeps the plain one.
    CTabDlg settings;
    EXPECT_EQ(settings.Frame()->TabColor(), QColor(227, 227, 238));
    CEnTabCtrl plain;
    plain.SetBackgroundColor(SkinColour::kPanelHost);
    EXPECT_EQ(plain.TabColor(), SkinColour::kPanelHost);
}

TEST(SharedStyle, DialogUnitsAndFonts) {
    EXPECT_EQ(DluX(20), 30);
    EXPECT_EQ(DluY(33), 54);
    // Neighbouring rectangles stay adjacent after conversion.
    const QRect graph = DluRect(20, 33, 589, 116);
    EXPECT_EQ(graph.topLeft(), QPoint(30, 54));
    EXPECT_EQ(graph.right() + 1, DluX(20 + 589));
    EXPECT_EQ(DluRect(79, 164, 43, 14).left(), DluX(79));

    EXPECT_EQ(QFont(g_fontPanelA).pixelSize(), 15);
    EXPECT_EQ(QFont(g_fontSong).pixelSize(), 13);
    EXPECT_EQ(QFont(g_fontList).weight(), QFont::Normal);
    EXPECT_EQ(g_brushPanel.color(), QColor(170, 169, 169));
    EXPECT_EQ(g_brushPanel.color().rgb() & 0xFFFFFF, 0xAAA9A9u);
}

} // namespace
