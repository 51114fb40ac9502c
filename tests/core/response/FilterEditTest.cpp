// Setters, pending marking, fader moves, texts and copying of one band.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/model/DataDefine.h"
#include "core/response/Filter.h"
#include "core/response/ResponseTestSupport.h"

namespace {

// Builds a crossover for the given channel kind, with the kind and the cleared EQ-band flag in
// place before SetType runs. In these tests a default-constructed CFilter acts as an EQ band.
std::unique_ptr<CFilter> MakeCrossover(int type, int kind = CHANNEL_ORDINARY) {
    auto f = std::make_unique<CFilter>();
    f->SetChannelKind(kind);
    f->SetEqBand(false);
    f->SetType(type);
    return f;
}

// Gain steps are tenths of a dB around step 300: 330 gives (330 − 300) / 10 = +3.0 dB and 210
// gives −9.0 dB. A new band starts off, and a gain of exactly 0 dB counts as off.
TEST(FilterEditTest, GainStepsAndTheOffState) {
    CFilter band;
    EXPECT_TRUE(band.IsOff());
    band.SetGainIndex(330);
    EXPECT_FALSE(band.IsOff());
    EXPECT_DOUBLE_EQ(band.GetGain(), 3.0);
    EXPECT_EQ(band.GetGainIndex(), 330);

    band.SetGainIndex(300); // exactly 0.0: the band goes off
    EXPECT_EQ(band.GetGain(), 0.0);
    EXPECT_TRUE(band.IsOff());
    EXPECT_EQ(band.GetGainIndex(), 300);
    band.SetBandOff(false); // a 0 dB band cannot be switched on
    EXPECT_TRUE(band.IsOff());

    band.SetGainIndex(210);
    band.SetBandOff(true); // switched off keeps its gain but reports step 300
    EXPECT_TRUE(band.IsOff());
    EXPECT_DOUBLE_EQ(band.GetGain(), -9.0);
    EXPECT_EQ(band.GetGainIndex(), 300);
    // Switching back on brings back the kept step 210, so the reported 300 only masks the stored
    // gain while the band is off.
    band.SetBandOff(false);
    EXPECT_EQ(band.GetGainIndex(), 210);

    band.SetGainIndex(-5300); // foreign codes are held to -30..+15
    EXPECT_DOUBLE_EQ(band.GetGain(), -30.0);
    // The top clamp is +15 dB (step 450), matching the −30 dB floor (step 0) that −5300 reached.
    band.SetGainIndex(99999);
    EXPECT_DOUBLE_EQ(band.GetGain(), 15.0);
}

// Bandwidth steps are hundredths of an octave above 0.05, so step 25 gives 0.05 + 0.25 = 0.30 Oct.
// An out-of-range step is held at 295 (3.00 Oct). Every set, the clamped one included, moves the
// bandwidth fader, and the frequency and gain faders are left alone.
TEST(FilterEditTest, BandwidthStepsMoveTheFaderAndClamp) {
    CFilter band;
    RecordingFader freq, gain, bw;
    band.AttachControls(&freq, &gain, &bw);
    band.SetBandwidthIndex(25);
    EXPECT_EQ(band.GetBandwidthIndex(), 25);
    EXPECT_EQ(band.BandwidthText(), "0.30Oct");
    band.SetBandwidthIndex(60000);
    EXPECT_EQ(band.GetBandwidthIndex(), 295);
    EXPECT_EQ(bw.positions, (std::vector<int>{25, 295}));
    EXPECT_TRUE(freq.frequencies.empty());
    EXPECT_TRUE(gain.positions.empty());
}

// A low shelf set above 2000 Hz is pulled down to 2000 Hz, and a high shelf set below it is pulled
// up to 2000 Hz. A frequency already on the right side, or any frequency on a PEQ, is kept.
TEST(FilterEditTest, ShelfTypesKeepTheirSideOf2000Hz) {
    struct Case {
        int from, type, expected;
    } cases[] = {
        {5000, FILTER_LOW_SHELF, 2000},  {500, FILTER_LOW_SHELF, 500}, {500, FILTER_HIGH_SHELF, 2000},
        {5000, FILTER_HIGH_SHELF, 5000}, {5000, FILTER_PEQ, 5000},
    };
    for (const Case& c : cases) {
        CFilter band;
        // The frequency is set before the type, so each case checks what SetType does to a
        // frequency the band already holds.
        band.SetFrequency(c.from, true);
        band.SetType(c.type);
        EXPECT_EQ(band.GetFrequency(), c.expected) << c.from << " " << c.type;
    }
}

// A band is marked pending only when the link argument of FlagGuard is 1 and the edit is a user
// edit. Loads (user flag false) and the plain stores never mark it.
TEST(FilterEditTest, PendingFollowsTheLinkAndTheUserFlag) {
    struct Case {
        const char* what;
        std::function<void(CFilter&)> edit;
        bool pendingWhenLinked;
    } cases[] = {
        {"frequency by user", [](CFilter& f) { f.SetFrequency(500, true); }, true},
        {"frequency loaded", [](CFilter& f) { f.SetFrequency(500, false); }, false},
        {"gain", [](CFilter& f) { f.SetGainIndex(320); }, true},
        {"bandwidth", [](CFilter& f) { f.SetBandwidthIndex(40); }, true},
        {"slope by user", [](CFilter& f) { f.SetSlope(1, true); }, true},
        {"slope loaded", [](CFilter& f) { f.SetSlope(1, false); }, false},
        {"family by user", [](CFilter& f) { f.SetFamily(2, true); }, true},
        {"family loaded", [](CFilter& f) { f.SetFamily(2, false); }, false},
        {"type", [](CFilter& f) { f.SetType(1); }, true},
        {"crossover off", [](CFilter& f) { f.SetCrossoverOff(true); }, true},
        {"plain stores",
         [](CFilter& f) {
             f.SetBandNumber(3);
             f.SetChannelKind(5);
             f.SetEqBand(true);
         },
         false},
    };
    for (const Case& c : cases) {
        // Each edit runs on a fresh band once per link setting, so a mark left by one run cannot
        // leak into the other.
        for (int linked : {0, 1}) {
            FlagGuard flags(0, linked);
            CFilter band;
            // The band is bound before the edit, so the edit runs under this link setting.
            flags.Bind(band);
            c.edit(band);
            EXPECT_EQ(band.IsPending(), linked && c.pendingWhenLinked) << c.what << " linked " << linked;
        }
    }
    // Switching off a 0 dB band changes nothing and so marks nothing.
    FlagGuard flags(0, 1);
    CFilter band;
    flags.Bind(band);
    band.SetBandOff(true);
    EXPECT_FALSE(band.IsPending());
}

// For a crossover, a loaded frequency sets the off state from where it lies. A high-pass at 20 Hz
// or a low-pass at 20000 Hz is off, one hertz inside the range is on, and a subwoofer low-pass is
// off at 500 Hz but on at 20000 Hz.
TEST(FilterEditTest, CrossoverFrequencyParksAndMovesTheFader) {
    struct Case {
        int type, kind, hz;
        bool off;
    } cases[] = {
        {FILTER_HIGH_PASS, CHANNEL_ORDINARY, 20, true},   {FILTER_HIGH_PASS, CHANNEL_ORDINARY, 21, false},
        {FILTER_LOW_PASS, CHANNEL_ORDINARY, 20000, true}, {FILTER_LOW_PASS, CHANNEL_ORDINARY, 500, false},
        {FILTER_LOW_PASS, CHANNEL_SUBWOOFER, 500, true},  {FILTER_LOW_PASS, CHANNEL_SUBWOOFER, 20000, false},
        {FILTER_HIGH_PASS, CHANNEL_SUBWOOFER, 20, true},
    };
    for (const Case& c : cases) {
        auto f = MakeCrossover(c.type, c.kind);
        RecordingFader fader;
        f->AttachControls(&fader, nullptr, nullptr);
        // A loaded value leaves the fader alone. Only the user-flagged set below pushes the
        // frequency, once, to the fader.
        f->SetFrequency(c.hz, false);
        EXPECT_EQ(f->IsCrossoverOff(), c.off) << c.type << " " << c.kind << " " << c.hz;
        EXPECT_TRUE(fader.frequencies.empty());
        f->SetFrequency(c.hz, true);
        EXPECT_EQ(fader.frequencies, (std::vector<int>{c.hz}));
    }
    // An EQ band never moves its frequency fader by itself.
    CFilter band;
    RecordingFader fader;
    band.AttachControls(&fader, nullptr, nullptr);
    band.SetFrequency(300, true);
    EXPECT_TRUE(fader.frequencies.empty());
}

// Parking moves the frequency to the channel's end point. That is 20 Hz for a high-pass, 20000 Hz
// for an ordinary or effect low-pass, and 500 Hz for a subwoofer low-pass.
TEST(FilterEditTest, ParkingMovesToTheEndFrequency) {
    struct Case {
        int type, kind, end;
    } cases[] = {
        {FILTER_HIGH_PASS, CHANNEL_ORDINARY, 20},
        {FILTER_LOW_PASS, CHANNEL_ORDINARY, 20000},
        {FILTER_LOW_PASS, CHANNEL_EFFECT, 20000},
        {FILTER_LOW_PASS, CHANNEL_SUBWOOFER, 500},
    };
    for (const Case& c : cases) {
        auto f = MakeCrossover(c.type, c.kind);
        // The test starts at 1000 Hz, which is inside every range, so the jump to the end point
        // can be seen.
        f->SetFrequency(1000, false);
        f->SetCrossoverOff(true);
        EXPECT_EQ(f->GetFrequency(), c.end);
        EXPECT_TRUE(f->IsCrossoverOff());
        f->SetCrossoverOff(false); // unparking leaves the frequency to the user
        EXPECT_EQ(f->GetFrequency(), c.end);
        EXPECT_FALSE(f->IsCrossoverOff());
    }
}

// Language 0 and link 0, so only the texts are checked, in English.
TEST(FilterEditTest, Texts) {
    FlagGuard flags(0, 0);
    CFilter band;
    band.SetFrequency(1000, false);
    // Step 4 is 0.09 octave. The expected Q of 16.027 matches the usual octave-to-Q relation
    // √(2^N) / (2^N − 1) with N = 0.09.
    band.SetBandwidthIndex(4);
    EXPECT_EQ(band.QText(), "16.027");
    EXPECT_EQ(band.BandwidthText(), "0.09Oct");
    EXPECT_EQ(band.FrequencyText(), "1000Hz");
    EXPECT_EQ(band.GainText(), "0.0dB");
    band.SetGainIndex(270);
    EXPECT_EQ(band.GainText(), "-3.0dB");
    // The off band shows 0.0dB even though its −3.0 dB is still kept underneath.
    band.SetBandOff(true);
    EXPECT_EQ(band.GainText(), "0.0dB");

    // The full slope set reads 12, 18, 24 and 48 dB/Oct for slopes 0 to 3, and the short set reads
    // 12 and 24 for slopes 0 and 1. A slope outside the set, a negative one included, gives an
    // empty text. In every case the crossover's gain text is "--".
    struct SlopeCase {
        bool shortSet;
        int slope;
        const char* text;
    } slopes[] = {
        {false, 0, "12dB/Oct"}, {false, 1, "18dB/Oct"}, {false, 2, "24dB/Oct"}, {false, 3, "48dB/Oct"}, {false, 4, ""},
        {true, 0, "12dB/Oct"},  {true, 1, "24dB/Oct"},  {true, 2, ""},          {false, -1, ""},
    };
    for (const SlopeCase& c : slopes) {
        auto f = MakeCrossover(FILTER_HIGH_PASS);
        f->SetShortSlopeSet(c.shortSet);
        f->SetSlope(c.slope, false);
        EXPECT_EQ(f->SlopeText(), c.text) << c.shortSet << " " << c.slope;
        EXPECT_EQ(f->GainText(), "--");
    }

    // Each lambda sets one value on a fresh band and reads the matching text; value is only
    // printed when a check fails. Unknown types and families give an empty text in both languages.
    // Shelf slopes 0 and 1 read 6 and 12 dB/Oct.
    struct EnumCase {
        std::function<std::string(CFilter&)> text;
        int value;
        const char* en;
        const char* zh;
    } enums[] = {
        {[](CFilter& f) {
             f.SetType(0);
             return f.TypeText();
         },
         0, "PEQ", "参量均衡"},
        {[](CFilter& f) {
             f.SetType(1);
             return f.TypeText();
         },
         1, "Lo_Shf", "低架"},
        {[](CFilter& f) {
             f.SetType(2);
             return f.TypeText();
         },
         2, "Hi_Shf", "高架"},
        {[](CFilter& f) {
             f.SetType(9);
             return f.TypeText();
         },
         9, "", ""},
        {[](CFilter& f) {
             f.SetFamily(0, false);
             return f.FamilyText();
         },
         0, "Link_Ril", "宁克"},
        {[](CFilter& f) {
             f.SetFamily(1, false);
             return f.FamilyText();
         },
         1, "Bessel", "贝塞尔"},
        {[](CFilter& f) {
             f.SetFamily(2, false);
             return f.FamilyText();
         },
         2, "Butter_W", "巴特沃斯"},
        {[](CFilter& f) {
             f.SetFamily(7, false);
             return f.FamilyText();
         },
         7, "", ""},
        {[](CFilter& f) {
             // No family is set here, so the "--" comes from the effect channel kind; the 6 is
             // only the failure label.
             f.SetChannelKind(CHANNEL_EFFECT);
             return f.FamilyText();
         },
         6, "--", "--"},
        {[](CFilter& f) {
             f.SetSlope(0, false);
             return f.ShelfSlopeText();
         },
         0, "6dB/Oct", "6dB/Oct"},
        {[](CFilter& f) {
             f.SetSlope(1, false);
             return f.ShelfSlopeText();
         },
         1, "12dB/Oct", "12dB/Oct"},
        {[](CFilter& f) {
             f.SetSlope(2, false);
             return f.ShelfSlopeText();
         },
         2, "", ""},
    };
    for (const EnumCase& c : enums) {
        // zh 0 expects the English text and zh 1 the Chinese one, each on a fresh band.
        for (int zh : {0, 1}) {
            FlagGuard lang(zh, 0);
            CFilter f;
            EXPECT_EQ(c.text(f), zh ? c.zh : c.en) << c.value;
        }
    }
}

// A PEQ label lists frequency, bandwidth and gain, and an off band shows its gain as 0.0dB. A
// shelf label drops the bandwidth. A crossover label shows only the frequency.
TEST(FilterEditTest, LabelTexts) {
    CFilter peq;
    peq.SetFrequency(1000, false);
    peq.SetBandwidthIndex(25);
    peq.SetGainIndex(330);
    EXPECT_EQ(peq.LabelText(), "1000Hz 0.30Oct 3.0dB");
    peq.SetBandOff(true);
    EXPECT_EQ(peq.LabelText(), "1000Hz 0.30Oct 0.0dB");

    CFilter shelf;
    shelf.SetFrequency(150, false);
    shelf.SetType(FILTER_LOW_SHELF);
    shelf.SetGainIndex(240);
    EXPECT_EQ(shelf.LabelText(), "150Hz -6.0dB");

    auto hp = MakeCrossover(FILTER_HIGH_PASS);
    hp->SetFrequency(120, false);
    EXPECT_EQ(hp->LabelText(), "120HZ ");
    // Crossover handles read H or L whatever index is passed. An EQ band shows its index plus one,
    // so 2 gives "3".
    EXPECT_EQ(hp->HandleNumberText(9), "H");
    EXPECT_EQ(MakeCrossover(FILTER_LOW_PASS)->HandleNumberText(10), "L");
    EXPECT_EQ(peq.HandleNumberText(2), "3");
}

// The fixture holds the link state and the system items that a subwoofer crossover is bound to.
// system is value-initialised, so its ceiling starts at zero, which the first copy case treats as
// off.
class FilterCopyTest : public ::testing::Test {
protected:
    LinkState link;
    SystemItems system{}; // the subwoofer ceiling
};

// Values and the curve carry over, but the target keeps its band number 2 and its cleared pending
// mark, even with the link on.
TEST_F(FilterCopyTest, CopiesValuesButNotIdentity) {
    FlagGuard flags(0, 1);
    CFilter source;
    flags.Bind(source);
    source.SetType(FILTER_HIGH_SHELF);
    source.SetFrequency(6000, true);
    source.SetGainIndex(360);
    source.SetBandwidthIndex(80);
    source.SetSlope(1, true);
    source.SetBandNumber(4);

    CFilter target;
    flags.Bind(target);
    target.SetBandNumber(2);
    // Cleared here so the final check shows that CopyFrom itself leaves the target unmarked.
    target.SetPending(false);
    target.CopyFrom(source);
    EXPECT_EQ(target.GetType(), FILTER_HIGH_SHELF);
    EXPECT_EQ(target.GetFrequency(), 6000);
    EXPECT_EQ(target.GetGainIndex(), 360);
    EXPECT_EQ(target.GetBandwidthIndex(), 80);
    EXPECT_EQ(target.GetSlope(), 1);
    EXPECT_EQ(target.GetBandNumber(), 2);
    EXPECT_FALSE(target.IsPending());
    // The curves must be equal at every grid point, with no tolerance.
    for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_EQ(target.CurveAt(i), source.CurveAt(i));
}

// A subwoofer low-pass copies the other band's family but keeps its own 100 Hz unless the ceiling
// is on and the other frequency is strictly above it; then it takes the ceiling. For example,
// 20000 > 80 gives 80, while 60 and an equal 80 keep 100. The channel kind is never copied.
TEST_F(FilterCopyTest, SubwooferCrossoverOnlyTakesTheCeiling) {
    struct Case {
        int ceilingOn, ceilingHz, otherHz, expected;
    } cases[] = {
        {0, 80, 20000, 100}, // ceiling off: keeps its own frequency
        {1, 80, 20000, 80},  // above the ceiling: takes the ceiling
        {1, 80, 60, 100},    // below the ceiling: keeps its own
        {1, 80, 80, 100},
    };
    for (const Case& c : cases) {
        // The fixture's system is shared by all cases, so both ceiling fields are rewritten each
        // round.
        system.swCeilingOn = static_cast<std::uint8_t>(c.ceilingOn);
        system.swCeilingHz = static_cast<std::int16_t>(c.ceilingHz);
        auto other = MakeCrossover(FILTER_LOW_PASS);
        other->SetFamily(FAMILY_BUTTERWORTH, false);
        other->SetFrequency(c.otherHz, false);
        auto sub = MakeCrossover(FILTER_LOW_PASS, CHANNEL_SUBWOOFER);
        // Binding to the fixture's link and system is what lets CopyFrom see the ceiling.
        sub->BindTo(link, system);
        sub->SetFrequency(100, false);
        sub->CopyFrom(*other);
        EXPECT_EQ(sub->GetFrequency(), c.expected) << c.ceilingOn << " " << c.otherHz;
        EXPECT_EQ(sub->GetFamily(), FAMILY_BUTTERWORTH);
        EXPECT_EQ(sub->GetChannelKind(), CHANNEL_SUBWOOFER);
    }
}

// The off state is worked out again from the copied frequency: 20 Hz on a high-pass reads as
// parked.
TEST_F(FilterCopyTest, CopiedCrossoverReportsItsParkedState) {
    auto parked = MakeCrossover(FILTER_HIGH_PASS);
    parked->SetFrequency(20, false);
    auto active = MakeCrossover(FILTER_HIGH_PASS);
    active->SetFrequency(300, false);
    EXPECT_FALSE(active->IsCrossoverOff());
    active->CopyFrom(*parked);
    EXPECT_TRUE(active->IsCrossoverOff());
}

} // namespace
