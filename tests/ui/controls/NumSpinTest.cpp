#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/NumSpin.h"

namespace {

// A reduction field 0..80 (OFF at the top) with its spin, as on the subwoofer output.
struct SpinPair {
    CNumEdit edit{nullptr, 1694};
    CNumSpin spin{nullptr, 1767};
    QSignalSpy notified{&spin, &CNumSpin::clicked};

    explicit SpinPair(ENumFormat mode = ENumFormat::DbOffAtMax, int min = 0, int max = 80) {
        edit.SetStep(1);
        edit.SetOffset(80);
        edit.SetMode(mode);
        spin.SetBuddy(&edit);
        spin.SetRange(min, max);
        spin.resize(16, 22);
    }
    void PressUp() { SendMouse(spin, QEvent::MouseButtonPress, QPoint(8, 3)); }
    void PressDown() { SendMouse(spin, QEvent::MouseButtonPress, QPoint(8, 19)); }
    void Release() { SendMouse(spin, QEvent::MouseButtonRelease, QPoint(8, 3)); }
};

TEST(NumSpin, RangeIsSharedWithTheBuddy) {
    SpinPair p;
    int min = -1, max = -1;
    p.spin.GetRange32(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 80);
    EXPECT_EQ(p.edit.GetRangeMin(), 0);
    EXPECT_EQ(p.edit.GetRangeMax(), 80);
    p.spin.SetPos(40);
    EXPECT_EQ(p.edit.GetPos(), 40);
    EXPECT_EQ(p.spin.GetPos(), 40);
}

TEST(NumSpin, SetPosOutsideTheRangeShowsTheErrorAndKeepsTheField) {
    CRecordingNotifier notifier;
    SpinPair p;
    p.spin.SetPos(30);
    {
        LanguageScope english(0);
        p.spin.SetPos(81);
    }
    {
        LanguageScope chinese(1);
        p.spin.SetPos(-1);
    }
    ASSERT_EQ(notifier.messages.size(), 2u);
    EXPECT_EQ(notifier.messages[0], "Set Pos Error!");
    EXPECT_EQ(notifier.messages[1], "设定Pos错误!");
    EXPECT_EQ(p.edit.GetPos(), 30);
}

TEST(NumSpin, KeyboardStepsNotifyAtOnceAndStopAtTheEnds) {
    SpinPair p;
    p.spin.SetPos(79);
    QTest::keyClick(&p.spin, Qt::Key_Up);
    EXPECT_EQ(p.edit.GetPos(), 80);
    EXPECT_EQ(p.notified.count(), 1);
    EXPECT_EQ(p.notified.last().at(0).toInt(), 1767);
    QTest::keyClick(&p.spin, Qt::Key_Up);
    EXPECT_EQ(p.edit.GetPos(), 80);
    QTest::keyClick(&p.spin, Qt::Key_Down);
    EXPECT_EQ(p.edit.GetPos(), 79);
}

TEST(NumSpin, StepStartsFromTextTypedIntoTheBuddy) {
    SpinPair p;
    p.spin.SetPos(10);
    p.edit.selectAll();
    QTest::keyClicks(&p.edit, "-20"); // position 60, not yet committed
    QTest::keyClick(&p.spin, Qt::Key_Up);
    EXPECT_EQ(p.spin.GetPos(), 61);
    EXPECT_EQ(p.edit.text(), QString("-19.0dB"));
}

TEST(NumSpin, HeldArrowNotifiesByTheRepeatTimerAndOnceAtRelease) {
    SpinPair p;
    p.spin.SetPos(40);
    p.PressUp();
    EXPECT_EQ(p.edit.GetPos(), 41);
    EXPECT_EQ(p.notified.count(), 0); // not while the button is held
    ASSERT_TRUE(p.notified.wait(1500));
    EXPECT_EQ(p.notified.count(), 1);

    // Held on: the auto-repeat keeps stepping, notifications stay at one per 400 ms.
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    const qint64 held = clock.elapsed();
    EXPECT_LE(p.notified.count(), 1 + static_cast<int>(held / CNumSpin::kRepeatPeriodMs) + 1);
    EXPECT_GT(p.edit.GetPos(), 42);

    const int before = p.notified.count();
    p.Release();
    EXPECT_EQ(p.notified.count(), before + 1);
    const int pos = p.edit.GetPos();
    QTest::qWait(500);
    EXPECT_EQ(p.edit.GetPos(), pos);
    EXPECT_EQ(p.notified.count(), before + 1);
}

TEST(NumSpin, QuickClickNotifiesOnceAtRelease) {
    SpinPair p;
    p.spin.SetPos(40);
    p.PressDown();
    p.Release();
    EXPECT_EQ(p.edit.GetPos(), 39);
    EXPECT_EQ(p.notified.count(), 1);

    p.spin.SetPos(0); // a click that cannot move tells nothing
    p.PressDown();
    p.Release();
    EXPECT_EQ(p.notified.count(), 1);
}

TEST(NumSpin, FrequencyFieldsStepAlongTheGrid) {
    SpinPair p(ENumFormat::Integer, 20, 20000);
    struct Case {
        int start;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {1000, Qt::Key_Up, 1030}, {1000, Qt::Key_Down, 972},  {1010, Qt::Key_Up, 1030},   {20, Qt::Key_Down, 20},
        {20, Qt::Key_Up, 21},     {19585, Qt::Key_Up, 20000}, {20000, Qt::Key_Up, 20000},
    };
    for (const Case& c : cases) {
        p.spin.SetPos(c.start);
        QTest::keyClick(&p.spin, c.key);
        EXPECT_EQ(p.edit.GetPos(), c.expected) << c.start;
    }
}

TEST(NumSpin, SpinWithoutBuddyKeepsItsOwnPosition) {
    CNumSpin spin(nullptr, 1626);
    QSignalSpy notified(&spin, &CNumSpin::clicked);
    spin.SetRange(0, 66);
    spin.SetPos(66);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.GetPos(), 66);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.GetPos(), 65);
    EXPECT_EQ(notified.count(), 2);
}

} // namespace
