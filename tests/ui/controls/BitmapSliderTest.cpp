#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"

namespace {

constexpr int kId = 1358;

// A horizontal fader 200 px long with a 10 px thumb and no margins: usable length 190, so
// position p sits at x = 5 + trunc(190 * p / 100).
struct Fader {
    CBitmapSlider slider{nullptr, kId};
    QSignalSpy moving{&slider, &CBitmapSlider::faderMoving};
    QSignalSpy moved{&slider, &CBitmapSlider::faderMoved};

    explicit Fader(bool vertical = false, int thumb = 10) {
        slider.SetVertical(vertical);
        slider.resize(vertical ? QSize(20, 200) : QSize(200, 20));
        slider.SetThumbSize(vertical ? 20 : thumb, vertical ? thumb : 20);
        slider.SetRange(0, 100);
    }
    QPoint At(int along) const { return slider.IsVertical() ? QPoint(10, along) : QPoint(along, 10); }
    void Press(int along) { SendMouse(slider, QEvent::MouseButtonPress, At(along)); }
    void Move(int along) { SendMouse(slider, QEvent::MouseMove, At(along)); }
    void Release(int along) { SendMouse(slider, QEvent::MouseButtonRelease, At(along)); }
};

int LastPos(const QSignalSpy& spy) { return spy.last().at(1).toInt(); }

TEST(BitmapSlider, SetPosClampsMaxFirstThenMin) {
    struct Case {
        int min, max, input, expected;
    };
    const Case cases[] = {{0, 100, 105, 100}, {0, 100, -1, 0}, {10, 90, 50, 50}, {50, 10, 30, 50}, {50, 10, 5, 50}};
    for (const Case& c : cases) {
        CBitmapSlider slider;
        slider.SetRange(c.min, c.max);
        slider.SetPos(c.input);
        EXPECT_EQ(slider.GetPos(), c.expected) << c.min << ".." << c.max << " <- " << c.input;
    }
}

TEST(BitmapSlider, RangeResetsPositionAndInvertedPositionCountsFromMax) {
    CBitmapSlider slider;
    slider.SetRange(0, 90);
    slider.SetInvertedPos(80);
    EXPECT_EQ(slider.GetPos(), 10);
    EXPECT_EQ(slider.GetInvertedPos(), 80);
    slider.SetRange(5, 20);
    EXPECT_EQ(slider.GetPos(), 5);
}

TEST(BitmapSlider, GeometryFollowsMarginsAndThumb) {
    Fader f;
    EXPECT_EQ(f.slider.PixelOfPosition(0), 5);
    EXPECT_EQ(f.slider.PixelOfPosition(50), 100);
    EXPECT_EQ(f.slider.PixelOfPosition(100), 195);
    EXPECT_EQ(f.slider.PositionOfPixel(100), 50);

    f.slider.SetMargin(2, 1, 1, 2); // usable length 187
    EXPECT_EQ(f.slider.PixelOfPosition(0), 7);
    EXPECT_EQ(f.slider.PixelOfPosition(100), 194);
}

TEST(BitmapSlider, DegenerateRangesAndSizesStayInside) {
    CBitmapSlider empty;
    empty.SetVertical(false);
    empty.resize(200, 20);
    empty.SetRange(7, 7);
    EXPECT_EQ(empty.PixelOfPosition(7), empty.PixelOfPosition(7)); // no division by zero
    SendMouse(empty, QEvent::MouseButtonPress, QPoint(150, 10));
    SendMouse(empty, QEvent::MouseMove, QPoint(190, 10));
    SendMouse(empty, QEvent::MouseButtonRelease, QPoint(190, 10));
    EXPECT_EQ(empty.GetPos(), 7);

    CBitmapSlider tiny; // shorter than its thumb
    tiny.SetVertical(false);
    tiny.resize(6, 20);
    tiny.SetThumbSize(10, 20);
    tiny.SetRange(0, 100);
    SendMouse(tiny, QEvent::MouseButtonPress, QPoint(5, 10));
    SendMouse(tiny, QEvent::MouseMove, QPoint(6, 10));
    SendMouse(tiny, QEvent::MouseButtonRelease, QPoint(6, 10));
    EXPECT_GE(tiny.GetPos(), 0);
    EXPECT_LE(tiny.GetPos(), 100);
}

TEST(BitmapSlider, PressBesideThumbMovesOneStepAndReportsAtTheNextTick) {
    Fader f;
    f.slider.SetPos(50);
    f.Press(150);
    EXPECT_EQ(f.slider.GetPos(), 51);
    EXPECT_FALSE(f.slider.IsDragging());
    f.Move(180); // no drag was started
    EXPECT_EQ(f.slider.GetPos(), 51);
    Pump();
    EXPECT_EQ(f.moving.count(), 0); // only the tick reports

    ASSERT_TRUE(f.moving.wait(1000));
    EXPECT_EQ(f.moving.count(), 1);
    EXPECT_EQ(f.moving.last().at(0).toInt(), kId);
    EXPECT_EQ(LastPos(f.moving), 51);

    f.Release(180);
    Pump();
    EXPECT_EQ(f.moved.count(), 0); // the step was already reported

    // Pressing left of the thumb steps down.
    f.Press(20);
    EXPECT_EQ(f.slider.GetPos(), 50);
    f.Release(20);
}

TEST(BitmapSlider, QuickPressBesideThumbIsStillReportedAtRelease) {
    Fader f;
    f.slider.SetPos(50);
    f.Press(150);
    f.Release(150);
    Pump();
    EXPECT_EQ(f.moving.count(), 0);
    ASSERT_EQ(f.moved.count(), 1);
    EXPECT_EQ(LastPos(f.moved), 51);
}

TEST(BitmapSlider, DragReportsAtMostOncePerTickAndOnceAtRelease) {
    Fader f;
    f.slider.SetPos(50);
    f.Press(102); // on the thumb, 2 px right of its centre
    EXPECT_TRUE(f.slider.IsDragging());
    EXPECT_EQ(f.slider.GetPos(), 50);
    f.Move(152); // thumb centre to 150
    EXPECT_EQ(f.slider.GetPos(), 76);
    f.Move(153);
    f.Move(154);
    Pump();
    EXPECT_EQ(f.moving.count(), 0);
    ASSERT_TRUE(f.moving.wait(1000));
    EXPECT_EQ(f.moving.count(), 1);
    EXPECT_EQ(LastPos(f.moving), f.slider.GetPos());

    // A second of steady dragging: about one report per 100 ms, never more.
    QElapsedTimer clock;
    clock.start();
    int x = 154;
    while (clock.elapsed() < 1000) {
        x = x == 154 ? 60 : 154;
        f.Move(x);
        QTest::qWait(20);
    }
    EXPECT_GE(f.moving.count(), 2);
    EXPECT_LE(f.moving.count(), 1 + 11);
    EXPECT_EQ(f.moved.count(), 0);

    f.Release(x);
    Pump();
    ASSERT_EQ(f.moved.count(), 1);
    EXPECT_EQ(LastPos(f.moved), f.slider.GetPos());
    const int after = f.moving.count();
    QTest::qWait(250); // the tick stopped with the release
    EXPECT_EQ(f.moving.count(), after);
}

TEST(BitmapSlider, DraggingPastTheEndsReachesMinAndMax) {
    for (int thumb : {10, 11}) {
        Fader f(false, thumb);
        f.slider.SetPos(50);
        const int centre = f.slider.PixelOfPosition(50);
        f.Press(centre);
        f.Move(500);
        EXPECT_EQ(f.slider.GetPos(), 100) << "thumb " << thumb;
        f.Move(-50);
        EXPECT_EQ(f.slider.GetPos(), 0) << "thumb " << thumb;
        f.Move(500);
        f.Release(500);
        // A press beyond the far end at max never steps past max.
        f.Press(199);
        EXPECT_EQ(f.slider.GetPos(), 100) << "thumb " << thumb;
        f.Release(199);
    }
}

TEST(BitmapSlider, KeysMoveAndAlwaysReportMoved) {
    struct Case {
        bool vertical;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {true, Qt::Key_PageUp, 30}, {true, Qt::Key_PageDown, 70}, {true, Qt::Key_End, 100},
        {true, Qt::Key_Home, 0},    {true, Qt::Key_Up, 49},       {true, Qt::Key_Down, 51},
        {true, Qt::Key_Left, 50},   {true, Qt::Key_Right, 50},    {false, Qt::Key_Up, 51},
        {false, Qt::Key_Down, 49},  {false, Qt::Key_Left, 50},    {false, Qt::Key_PageUp, 30},
    };
    for (const Case& c : cases) {
        Fader f(c.vertical);
        f.slider.SetPos(50);
        QTest::keyClick(&f.slider, c.key);
        EXPECT_EQ(f.moved.count(), 0) << "posted, not sent";
        Pump();
        EXPECT_EQ(f.slider.GetPos(), c.expected) << c.key;
        ASSERT_EQ(f.moved.count(), 1) << c.key;
        EXPECT_EQ(f.moved.last().at(0).toInt(), kId);
        EXPECT_EQ(LastPos(f.moved), c.expected);
    }

    Fader f;
    f.slider.SetPos(10);
    QTest::keyClick(&f.slider, Qt::Key_PageUp);
    QTest::keyClick(&f.slider, Qt::Key_A);
    Pump();
    EXPECT_EQ(f.slider.GetPos(), 0);
    EXPECT_EQ(f.moved.count(), 1);
}

TEST(BitmapSlider, WheelStepsPerNotch) {
    struct Case {
        bool vertical;
        std::vector<int> deltas;
        int expected;
        int moved;
    };
    const Case cases[] = {
        {true, {-120}, 51, 1},   {true, {120}, 49, 1}, {true, {60}, 50, 1},
        {true, {60, 60}, 49, 2}, {true, {300}, 49, 1}, {false, {120}, 51, 1},
        {false, {-120}, 49, 1},  {false, {60}, 50, 0}, {false, {-60, -60}, 49, 1},
    };
    for (const Case& c : cases) {
        Fader f(c.vertical);
        f.slider.SetPos(50);
        for (int delta : c.deltas) SendWheel(f.slider, delta);
        Pump();
        EXPECT_EQ(f.slider.GetPos(), c.expected) << c.vertical << " " << c.deltas.size();
        EXPECT_EQ(f.moved.count(), c.moved) << c.vertical << " " << c.deltas.size();
    }
}

TEST(BitmapSlider, DisabledFaderIgnoresInputAndDrawsNoThumb) {
    Fader f;
    f.slider.SetPos(50);
    const QPoint thumbEdge(100, 2); // on the thumb, away from the channel
    const QColor window = f.slider.palette().color(QPalette::Window);
    EXPECT_NE(Render(f.slider).pixelColor(thumbEdge), window);

    f.slider.Enable(false);
    f.Press(150);
    f.Move(180);
    f.Release(180);
    QTest::keyClick(&f.slider, Qt::Key_End);
    SendWheel(f.slider, 120);
    Pump();
    EXPECT_EQ(f.slider.GetPos(), 50);
    EXPECT_EQ(f.moved.count(), 0);
    EXPECT_EQ(f.moving.count(), 0);
    EXPECT_EQ(Render(f.slider).pixelColor(thumbEdge), window);
}

TEST(BitmapSlider, DisablingDuringADragEndsItAndKeepsTheLastMove) {
    Fader f;
    f.slider.SetPos(50);
    f.Press(100);
    f.Move(150);
    const int pos = f.slider.GetPos();
    f.slider.Enable(false);
    EXPECT_FALSE(f.slider.IsDragging());
    Pump();
    ASSERT_EQ(f.moved.count(), 1);
    EXPECT_EQ(LastPos(f.moved), pos);
    f.slider.Enable(true);
    f.Release(150);
    QTest::qWait(150);
    EXPECT_EQ(f.moved.count(), 1);
    EXPECT_EQ(f.moving.count(), 0);
}

TEST(BitmapSlider, FrequencyScale) {
    CBitmapSlider slider;
    slider.SetRange(0, 240);
    struct ToPos {
        int hz, pos;
    };
    for (const ToPos& c : {ToPos{1000, 135}, ToPos{2000, 159}, ToPos{20000, 239}, ToPos{20, 0}, ToPos{5, 0},
                           ToPos{0, 0}, ToPos{-3, 0}, ToPos{100000, 240}}) {
        slider.SetFrequency(c.hz);
        EXPECT_EQ(slider.GetPos(), c.pos) << c.hz;
    }

    const double base = std::pow(1000.0, 1.0 / 240.0);
    struct ToHz {
        int snap, pos, hz;
    };
    const ToHz reads[] = {
        {0, 135, 973},   {1, 135, 1000},
        {2, 191, 5000},  {3, 159, 2000},
        {4, 159, 2000},  {5, 55, 100},
        {6, 111, 500},   {1, 136, static_cast<int>(20 * std::pow(base, 136))},
        {7, 135, 973},   {0, 238, static_cast<int>(20 * std::pow(base, 238))},
        {0, 239, 20000}, {0, 240, 20000},
    };
    for (const ToHz& c : reads) {
        slider.SetSnapMode(c.snap);
        slider.SetPos(c.pos);
        EXPECT_EQ(slider.GetFrequency(), c.hz) << "snap " << c.snap << " pos " << c.pos;
    }
    slider.SetSnapMode(0);
    slider.SetPos(238);
    EXPECT_GT(slider.GetFrequency(), 18000);
    EXPECT_LT(slider.GetFrequency(), 19000);

    slider.SetFrequency(1000);
    slider.SetSnapMode(1);
    EXPECT_EQ(slider.GetFrequency(), 1000);
    slider.SetSnapMode(0);
    EXPECT_EQ(slider.GetFrequency(), 973);
}

} // namespace
