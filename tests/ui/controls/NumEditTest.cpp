#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"

namespace {

using Config = ValueScale;

// The configurations the panels use.
constexpr Config kVolume = Scale::MaxVolume;
constexpr Config kReduce = Scale::MicReduce;
constexpr Config kDelay = Scale::InputDelay;
constexpr Config kDelayLong = Scale::OutputDelay;
constexpr Config kAttack = Scale::LimitAttack;
constexpr Config kBalance = Scale::EchoSpace;
constexpr Config kGate = Scale::NoiseGate;
constexpr Config kThreshold = Scale::LimitThreshold;
constexpr Config kGain = Scale::BandGain;
constexpr Config kOctave = Scale::BandWidth;
constexpr Config kMaster = Scale::MasterVolume;
constexpr Config kPercent = Scale::Mix;
constexpr Config kFrequency = Scale::BandFrequency;
constexpr Config kEchoDelay = Scale::EchoDelay;
constexpr Config kReverbTime = Scale::ReverbTime;
constexpr Config kLoRatio = Scale::EchoLoRatio;

struct Edit {
    CNumEdit edit{nullptr, 1448};
    QSignalSpy notified{&edit, &CNumEdit::clicked};

    explicit Edit(const Config& c, int pos) {
        edit.SetScale(c);
        edit.SetPos(pos);
    }
    void Type(const QString& text) {
        edit.selectAll();
        QTest::keyClicks(&edit, text);
    }
    void Leave() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
    }
};

TEST(NumEdit, ShowsPositionInItsMode) {
    LanguageScope english(0);
    struct Case {
        Config config;
        int pos;
        const char* text;
    };
    const Case cases[] = {
        {kVolume, 0, "-80dB"},        {kVolume, 90, "10dB"},     {kReduce, 80, "OFF"},    {kReduce, 79, "-1.0dB"},
        {kDelay, 55, "5.5ms"},        {kDelay, 99, "9.9ms"},     {kDelay, 100, "10.0ms"}, {kDelay, 120, "30.0ms"},
        {kDelayLong, 150, "60.0ms"},  {kAttack, 0, "0.3ms"},     {kAttack, 6, "0.9ms"},   {kAttack, 7, "1ms"},
        {kAttack, 106, "100ms"},      {kBalance, 100, "OFF"},    {kBalance, 90, "R_10%"}, {kBalance, 110, "L_10%"},
        {kBalance, 0, "R_100%"},      {kBalance, 200, "L_100%"}, {kGate, 0, "OFF"},       {kGate, 60, "-60.0dBu"},
        {kThreshold, 500, "20.0dBu"}, {kGain, 300, "0.0"},       {kGain, 0, "-30.0"},     {kOctave, 0, "0.05"},
        {kOctave, 295, "3.00"},       {kMaster, 0, "-80.0dB"},   {kPercent, 80, "80%"},   {kFrequency, 1000, "1000"},
        {kEchoDelay, 50, "100ms"},    {kReverbTime, 25, "2.5s"}, {kLoRatio, 30, "30"},
    };
    for (const Case& c : cases) {
        Edit e(c.config, c.pos);
        EXPECT_EQ(e.edit.text().toStdString(), c.text)
            << "mode " << static_cast<int>(c.config.format) << " pos " << c.pos;
    }

    LanguageScope chinese(1);
    Edit e(kReduce, 80);
    EXPECT_EQ(e.edit.text(), QString::fromUtf8("关闭"));
}

TEST(NumEdit, TypedValueIsConvertedAndClampedWhenLeaving) {
    LanguageScope english(0);
    struct Case {
        Config config;
        int start;
        const char* typed;
        int expected;
    };
    const Case cases[] = {
        {kVolume, 0, "5", 85},       {kVolume, 0, "-99", 0},
        {kReduce, 0, "7", 80},       {kReduce, 80, "-3.5", 76},
        {kDelay, 0, "12.3", 102},    {kDelay, 0, "9.95", 100},
        {kDelay, 0, "0.04", 0},      {kDelay, 50, "-1", 0},
        {kDelay, 0, "31", 120},      {kDelayLong, 0, "45", 135},
        {kDelayLong, 0, "61", 150},  {kAttack, 20, "0.95", 20},
        {kAttack, 20, "0.7", 4},     {kAttack, 0, "0.1", 0},
        {kAttack, 0, "55", 61},      {kAttack, 0, "500", 106},
        {kGate, 50, "-200", 0},      {kGate, 0, "-60", 60},
        {kThreshold, 0, "-29.8", 2}, {kThreshold, 0, "25", 500},
        {kGain, 0, "-29.8", 2},      {kGain, 0, "-17.6", 124},
        {kGain, 0, "99", 450},       {kOctave, 0, "1", 95},
        {kOctave, 0, "9", 295},      {kOctave, 100, "0", 0},
        {kPercent, 0, "150", 100},   {kFrequency, 20, "99999", 20000},
        {kFrequency, 1000, "5", 20}, {kEchoDelay, 0, "100", 50},
        {kReverbTime, 0, "2.5", 25}, {kLoRatio, 0, "-4", 0},
    };
    for (const Case& c : cases) {
        Edit e(c.config, c.start);
        e.Type(QString::fromUtf8(c.typed));
        EXPECT_TRUE(e.edit.IsModified());
        e.Leave();
        EXPECT_EQ(e.edit.GetPos(), c.expected) << "mode " << static_cast<int>(c.config.format) << " typed " << c.typed;
        EXPECT_EQ(e.notified.count(), 1) << "mode " << static_cast<int>(c.config.format) << " typed " << c.typed;
        EXPECT_FALSE(e.edit.IsModified());
        EXPECT_EQ(e.edit.text(), e.edit.FormatPos(c.expected)) << "typed text replaced";
    }
}

TEST(NumEdit, OnlyDigitsSignAndPointCanBeTyped) {
    Edit e(kVolume, 10);
    e.Type("abc");
    EXPECT_EQ(e.edit.text(), QString("-70dB"));
    EXPECT_FALSE(e.edit.IsModified());
    e.Type("1x2");
    EXPECT_EQ(e.edit.text(), QString("12"));
}

TEST(NumEdit, PastedOffTextStandsForItsModesValue) {
    LanguageScope english(0);
    struct Case {
        Config config;
        int start;
        const char* pasted;
        int expected;
    };
    const Case cases[] = {
        {kReduce, 10, "OFF", 80},  {kGate, 50, "OFF", 0},   {kThreshold, 0, "OFF", 500},
        {kReduce, 10, "关闭", 80}, {kVolume, 50, "OFF", 0},
    };
    for (const Case& c : cases) {
        Edit e(c.config, c.start);
        e.edit.selectAll();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        e.edit.paste();
        e.Leave();
        EXPECT_EQ(e.edit.GetPos(), c.expected) << "mode " << static_cast<int>(c.config.format) << " " << c.pasted;
        EXPECT_EQ(e.notified.count(), 1);
    }
}

TEST(NumEdit, ModesWithoutConversionLeaveThePositionAlone) {
    Edit balance(kBalance, 90);
    balance.Type("120");
    balance.Leave();
    EXPECT_EQ(balance.edit.GetPos(), 90);
    EXPECT_EQ(balance.notified.count(), 0);

    Edit frequency(kFrequency, 1000);
    frequency.edit.selectAll();
    frequency.edit.insert("OFF");
    frequency.Leave();
    EXPECT_EQ(frequency.edit.GetPos(), 1000);
    EXPECT_EQ(frequency.notified.count(), 0);
}

TEST(NumEdit, LeavingUntouchedFieldSendsNothing) {
    Edit e(kVolume, 40);
    e.Leave();
    EXPECT_EQ(e.notified.count(), 0);
    EXPECT_EQ(e.edit.GetPos(), 40);
}

TEST(NumEdit, EnterCommitsAndPutsTheCaretAtTheStart) {
    Edit e(kVolume, 0);
    e.Type("5");
    QTest::keyClick(&e.edit, Qt::Key_Return);
    EXPECT_EQ(e.edit.GetPos(), 85);
    EXPECT_EQ(e.notified.count(), 1);
    EXPECT_EQ(e.notified.last().at(0).toInt(), 1448);
    EXPECT_EQ(e.edit.cursorPosition(), 0);
    EXPECT_EQ(e.edit.text(), QString("5dB"));
}

TEST(NumEdit, SetPosOutsideTheRangeIsIgnored) {
    Edit e(kReduce, 40);
    e.edit.SetPos(81);
    e.edit.SetPos(-1);
    EXPECT_EQ(e.edit.GetPos(), 40);
    EXPECT_EQ(e.edit.text(), QString("-40.0dB"));
}

TEST(NumEdit, GetPosConvertsPendingTextSilentlyAndIgnoresOutOfRange) {
    Edit e(kVolume, 0);
    e.Type("5");
    EXPECT_EQ(e.edit.GetPos(), 85);
    EXPECT_FALSE(e.edit.IsModified());
    EXPECT_EQ(e.notified.count(), 0);

    e.Type("50"); // 130 is outside 0..90
    EXPECT_EQ(e.edit.GetPos(), 85);
    EXPECT_FALSE(e.edit.IsModified());
}

TEST(NumEdit, WheelStepsWithinRangeAndAlwaysNotifies) {
    Edit e(kVolume, 89);
    SendWheel(e.edit, 120);
    EXPECT_EQ(e.edit.GetPos(), 90);
    SendWheel(e.edit, 120); // at max: stays
    EXPECT_EQ(e.edit.GetPos(), 90);
    SendWheel(e.edit, -60); // half a notch
    EXPECT_EQ(e.edit.GetPos(), 90);
    SendWheel(e.edit, -60);
    EXPECT_EQ(e.edit.GetPos(), 89);
    EXPECT_EQ(e.notified.count(), 4);
}

TEST(NumEdit, RangeGivesTheSharedEditFont) {
    CNumEdit edit;
    edit.SetRange(0, 10);
    EXPECT_EQ(edit.font().pixelSize(), g_fontEdit.PixelHeight());
    EXPECT_EQ(edit.GetPos(), 0);
}

} // namespace

// The typing limit applies to keys only: a value the edit shows itself is never cut.
TEST(NumEditLimit, TypedCharactersStopAtTheLimitButShownValuesStayWhole) {
    CNumEdit edit;
    edit.SetScale(Scale::NoiseGate);
    edit.SetLimitText(8);
    edit.SetPos(1);
    EXPECT_EQ(edit.text(), QString("-119.0dBu"));
    edit.clear();
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, "1234567890");
    EXPECT_EQ(edit.text(), QString("12345678"));
}
