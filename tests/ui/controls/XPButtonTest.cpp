#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/XPButton.h"

namespace {

using Face = CXPButton::Face;

void Hover(CXPButton& button) { SendMouse(button, QEvent::MouseMove, QPoint(5, 5)); }
void Leave(CXPButton& button) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
}

TEST(XPButton, FaceFollowsTheState) {
    struct Case {
        bool enabled, selected, hovered, pressed, on;
        Face face;
    };
    const Case cases[] = {
        {true, false, false, false, false, Face::Normal},   {true, false, true, false, false, Face::Hover},
        {true, false, true, true, false, Face::Pressed},    {true, false, false, false, true, Face::Normal},
        {true, false, true, true, true, Face::Pressed},     {true, true, false, false, false, Face::Selected},
        {true, true, true, true, true, Face::Selected},     {false, false, true, false, true, Face::Disabled},
        {false, true, false, false, false, Face::Disabled},
    };
    for (const Case& c : cases) {
        CXPButton button("确定", "OK");
        button.resize(60, 24);
        button.SetOn(c.on);
        button.SetSelected(c.selected);
        if (c.hovered) Hover(button);
        if (c.pressed) SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
        button.setEnabled(c.enabled);
        const CXPButton::FaceChoice face = button.CurrentFace();
        EXPECT_EQ(face.face, c.face) << c.enabled << c.selected << c.hovered << c.pressed << c.on;
        EXPECT_EQ(face.on, c.on);
    }
}

TEST(XPButton, HoverEndsWithTheLeaveNoticeAndPressEndsAtRelease) {
    CXPButton button("确定", "OK");
    button.resize(60, 24);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    Hover(button);
    SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_EQ(button.CurrentFace().face, Face::Pressed);
    SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(button.CurrentFace().face, Face::Hover);
    EXPECT_EQ(clicked.count(), 1);
    Leave(button);
    EXPECT_EQ(button.CurrentFace().face, Face::Normal);
}

TEST(XPButton, SkinWithoutPressLookShowsNoVisiblePress) {
    for (bool pressLook : {true, false}) {
        CXPButton button("打印", "Print");
        button.resize(60, 24);
        button.SetPressedLook(pressLook);
        Hover(button);
        const QImage hovered = Render(button);
        SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
        const QImage pressed = Render(button);
        EXPECT_EQ(hovered == pressed, !pressLook) << "press look " << pressLook;
    }
}

TEST(XPButton, StatesLookDifferent) {
    CXPButton button("链接", "Link");
    button.resize(60, 24);
    const QImage normal = Render(button);
    button.SetOn(true);
    const QImage on = Render(button);
    button.SetOn(false);
    button.setEnabled(false);
    const QImage disabled = Render(button);
    button.setEnabled(true);
    Hover(button);
    const QImage hover = Render(button);
    EXPECT_NE(normal, on);
    EXPECT_NE(normal, disabled);
    EXPECT_NE(normal, hover);
    // The lamp edge sits just inside the border.
    const QColor lamp = on.pixelColor(30, 2);
    EXPECT_GT(lamp.red(), lamp.blue() + 80) << "amber edge";
}

TEST(XPButton, LetteringFollowsTheLanguageAndTheOnState) {
    CXPButton button("链接", "Link");
    button.SetOnLettering("断开", "Unlink");
    {
        LanguageScope chinese(1);
        EXPECT_EQ(button.CurrentText(), QString::fromUtf8("链接"));
        button.SetOn(true);
        EXPECT_EQ(button.CurrentText(), QString::fromUtf8("断开"));
    }
    LanguageScope english(0);
    EXPECT_EQ(button.CurrentText(), QString("Unlink"));
    button.SetOn(false);
    EXPECT_EQ(button.CurrentText(), QString("Link"));
    // Rendered lettering changes with the language.
    button.resize(60, 24);
    const QImage en = Render(button);
    LanguageScope chinese(1);
    EXPECT_NE(Render(button), en);
}

TEST(XPButton, CycleModeAdvancesOnEveryPress) {
    CXPButton button;
    button.resize(60, 24);
    button.SetCycleLetterings({{{"零", "0"}, {"一", "1"}, {"二", "2"}, {"三", "3"}, {"四", "4"}}});
    button.SetCycleMode(true);
    LanguageScope english(0);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
        SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5));
        seen.push_back(button.GetCycleState());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(button.CurrentFace().face, Face::CycleHover);
    EXPECT_EQ(button.CurrentText(), QString("1"));
    button.SetCycleState(9); // not a face: back to the first
    EXPECT_EQ(button.GetCycleState(), 0);
}

} // namespace
