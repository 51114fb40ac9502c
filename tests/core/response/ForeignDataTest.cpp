// Band records and crossover fields from another device can hold any byte. Loading them,
// computing every curve, placing the handles and producing every text must stay defined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/model/DataDefine.h"
#include "core/response/KTVEQ.h"
#include "core/response/ResponseTestSupport.h"

namespace {

// Pixels of any curve stay inside this (the mappings hold them there).
constexpr int kPixelBound = 1000100;

// Checks one band: a finite curve, every polygon y within kPixelBound, and a non-empty join of all
// its texts. Building every text is itself the check, since a crash or an exception while building
// one fails the test.
void ExpectSane(const CFilter& f, const char* what) {
    ASSERT_TRUE(AllFinite(f.GetCurve(), CURVE_SIZE)) << what;
    for (int i = 0; i < POLYGON_SIZE; ++i) ASSERT_LE(std::abs(f.Points()[i].y), kPixelBound) << what;
    // Every text can be produced.
    const std::string texts = f.FrequencyText() + f.GainText() + f.BandwidthText() + f.QText() + f.FamilyText() +
                              f.ShelfSlopeText() + f.SlopeText() + f.TypeText() + f.LabelText();
    EXPECT_FALSE(texts.empty()) << what;
}

// Each case is an 8-byte band record named for the field it pushes to an extreme. After decoding
// into slot 0 of an output set, the band must not be pending even though the link is on, and its
// curve and the summed curve must stay finite. Encoding it again must give a gain code from 300 to
// 750 and a bandwidth index no higher than 295.
TEST(ForeignDataTest, NamedHostileRecords) {
    FlagGuard flags(0, 1);
    struct Case {
        const char* what;
        std::uint8_t bytes[8];
    } cases[] = {
        {"type 9", {0xE8, 0x03, 0x76, 0x02, 0x19, 0x00, 0x00, 0x09}},
        {"shelf slope 200", {0xE8, 0x03, 0x76, 0x02, 0x19, 0x00, 200, 0x01}},
        {"bandwidth 60000", {0xE8, 0x03, 0x76, 0x02, 0x60, 0xEA, 0x00, 0x00}},
        {"frequency 0 peaking", {0x00, 0x00, 0x76, 0x02, 0x19, 0x00, 0x00, 0x00}},
        {"frequency 0 high shelf", {0x00, 0x00, 0x76, 0x02, 0x19, 0x00, 0x01, 0x02}},
        {"frequency 65535 low shelf", {0xFF, 0xFF, 0x76, 0x02, 0x19, 0x00, 0x01, 0x01}},
        {"gain -5000", {0xE8, 0x03, 0x78, 0xEC, 0x19, 0x00, 0x00, 0x00}},
        {"gain 32767 shelf", {0xE8, 0x03, 0xFF, 0x7F, 0x19, 0x00, 0x01, 0x01}},
        {"high-pass in a band slot, slope 200", {0x00, 0x00, 0x76, 0x02, 0x19, 0x00, 200, 0x03}},
        {"low-pass in a band slot at 0 Hz", {0x00, 0x00, 0x76, 0x02, 0x19, 0x00, 0x03, 0x04}},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        CKTVEQ set(EqSetKind::Output);
        flags.Bind(set);
        set.SetGraphSize(TestPlot());
        set.DecodeBand(c.bytes, 0);
        EXPECT_FALSE(set.GetBand(0).IsPending()) << c.what;
        ExpectSane(set.GetBand(0), c.what);
        set.SumCurve();
        for (int i = 0; i < CURVE_SIZE; ++i) {
            ASSERT_TRUE(std::isfinite(set.SumAt(i))) << c.what;
            ASSERT_TRUE(std::isfinite(set.PointsF()[i].y)) << c.what;
        }
        // Out again: gain and bandwidth are within the device's range.
        const BandRecord r = set.EncodeBand(0);
        EXPECT_GE(r.gainCode, 300) << c.what;
        EXPECT_LE(r.gainCode, 750) << c.what;
        EXPECT_LE(r.bwIndex, 295) << c.what;
    }
}

// The check is exact at every point, on a +6 dB low shelf at 300 Hz.
TEST(ForeignDataTest, ShelfSlopeOutsideTheTableActsAsSixDbPerOctave) {
    CFilter odd, six;
    for (CFilter* f : {&odd, &six}) {
        f->SetType(FILTER_LOW_SHELF);
        f->SetFrequency(300, false);
        f->SetGainIndex(360);
    }
    odd.SetSlope(200, false);
    six.SetSlope(0, false);
    for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_EQ(odd.CurveAt(i), six.CurveAt(i));
}

// Families 3, −1 and 255 and slopes 7, 200 and −1 are outside the tables. Each must leave the
// crossover at exactly 0.0 everywhere, for both types and both slope sets.
TEST(ForeignDataTest, CrossoverSlopeOrFamilyOutsideTheTablesDrawsFlat) {
    struct Case {
        int family, slope;
        bool shortSet;
    } cases[] = {{0, 7, false}, {0, 200, false}, {2, -1, false}, {3, 0, false}, {-1, 0, false}, {255, 2, true}};
    for (const Case& c : cases)
        for (int type : {FILTER_HIGH_PASS, FILTER_LOW_PASS}) {
            CFilter f;
            f.SetEqBand(false);
            f.SetShortSlopeSet(c.shortSet);
            f.SetType(type);
            f.SetFrequency(1000, false);
            f.SetFamily(c.family, false);
            f.SetSlope(c.slope, false);
            for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_EQ(f.CurveAt(i), 0.0) << c.family << " " << c.slope;
        }
}

TEST(ForeignDataTest, RandomCrossoverFieldsAndRecords) {
    // What a channel loader does with received bytes: signed 16-bit crossover frequencies, raw
    // family and slope bytes, raw band records.
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run feeds the same bytes. Its top byte
    // is used because the low bits of such a generator repeat quickly.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    CKTVEQ sets[] = {CKTVEQ(EqSetKind::Mic), CKTVEQ(EqSetKind::Effect), CKTVEQ(EqSetKind::Subwoofer)};
    for (CKTVEQ& set : sets) set.SetGraphSize(TestPlot());
    for (int round = 0; round < 400; ++round) {
        // Rounds rotate through the mic, effect and subwoofer sets. Odd rounds also scramble the
        // high-pass and even rounds the low-pass.
        CKTVEQ& set = sets[round % 3];
        std::uint8_t record[8];
        for (std::uint8_t& b : record) b = next();
        // The record goes into a random EQ slot, the byte taken modulo the set's PEQ count.
        set.DecodeBand(record, next() % set.GetPeqCount());
        CFilter& x = (round & 1) ? set.HighPass() : set.LowPass();
        std::uint8_t word[2] = {next(), next()};
        x.SetFrequency(Rd16(word), false);
        x.SetFamily(next(), false);
        x.SetSlope(next(), false);
        set.SumCurve();
        // Every band of the set is checked after each round, so damage left by an earlier round
        // also shows up.
        for (int i = 0; i < set.GetSize(); ++i) ExpectSane(set.GetBand(i), "random");
        for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_TRUE(std::isfinite(set.SumAt(i)));
        // Dragging a foreign band must stay defined too.
        CFilter& band = set.GetBand(0);
        // Pointer coordinates reach 765 and 510 pixels, well past the plot. round & 2 picks the
        // right or the left bandwidth marker.
        band.DragHandle(next() * 3, next() * 2);
        band.DragBandwidth(next() * 3, round & 2);
        word[0] = next();
        word[1] = next();
        // The opposite crossover frequency passed to the drag is raw 16-bit input as well.
        x.DragCrossover(next() * 3, Rd16(word));
        ExpectSane(band, "dragged");
        ExpectSane(x, "dragged");
    }
}

} // namespace
