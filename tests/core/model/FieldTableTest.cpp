/*
 * Checks the static field table against itself and against the block layouts. Each record kind's
 * rows must tile its bytes in order, and channel values must sit inside the group that carries
 * them. Lookups, value ranges, choice lists and byte reads and writes must all agree. Two local
 * helpers feed the tests: Bytes gives the span a row occupies, and IsValue picks the rows that
 * hold one numeric code. The last test checks the two piecewise time tables, where fine steps
 * below a breakpoint meet whole milliseconds above it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/model/FieldTable.h"

namespace {

// Kinds whose rows are walked end to end by the coverage test; ALL_KINDS adds Program,
// EffectRecord and System and is used wherever every row of every kind is checked.
constexpr FieldBlock RECORD_KINDS[] = {
    FieldBlock::Mic,           FieldBlock::Music,      FieldBlock::Effect,         FieldBlock::Output,
    FieldBlock::PeakingBand,   FieldBlock::OutputBand, FieldBlock::ShortCrossover, FieldBlock::EffectCrossover,
    FieldBlock::FullCrossover, FieldBlock::OutputHeld};
constexpr FieldBlock ALL_KINDS[] = {FieldBlock::Program,         FieldBlock::EffectRecord,  FieldBlock::Mic,
                                    FieldBlock::Music,           FieldBlock::Effect,        FieldBlock::Output,
                                    FieldBlock::PeakingBand,     FieldBlock::OutputBand,    FieldBlock::ShortCrossover,
                                    FieldBlock::EffectCrossover, FieldBlock::FullCrossover, FieldBlock::System,
                                    FieldBlock::OutputHeld};

// Span of a row in bytes. Name and Spare rows store their length directly, a Bands row is its
// count times the size of its sub-block, and a Crossover row is one sub-block. Every other form
// takes one byte for U8 and two for either 16-bit width.
int Bytes(const Field& f) {
    switch (f.value.form) {
    case FieldForm::Name:
    case FieldForm::Spare: return f.value.size;
    case FieldForm::Bands: return f.value.size * FieldBlockSize(f.value.sub);
    case FieldForm::Crossover: return FieldBlockSize(f.value.sub);
    default: break;
    }
    return f.width == FieldWidth::U8 ? 1 : 2;
}

// Forms that hold a single code limited by lo and hi; names, spares, bands and crossovers are left
// to other tests.
bool IsValue(const Field& f) {
    return f.value.form == FieldForm::Number || f.value.form == FieldForm::Switch ||
           f.value.form == FieldForm::Choices || f.value.form == FieldForm::BandSlope;
}

// A row at a wrong offset or of a wrong width leaves a gap or overlaps its neighbour.
TEST(FieldTableTest, TheRowsOfARecordCoverEachByteOnceInRecordOrder) {
    for (FieldBlock kind : RECORD_KINDS) {
        // next is where the previous row ended, so each row must begin exactly there: a row listed
        // out of offset order fails as surely as a gap does.
        int next = 0;
        for (const Field& f : FieldsOf(kind)) {
            EXPECT_EQ(f.block, kind);
            // Spare rows have a null key, hence the fallback text.
            EXPECT_EQ(f.offset, next) << "block " << int(kind) << ", " << (f.key ? f.key : "spare");
            next = f.offset + Bytes(f);
        }
        // The last row must end at the block's size, so trailing bytes without a row also fail.
        EXPECT_EQ(next, FieldBlockSize(kind)) << "block " << int(kind);
    }
}

// A value is sent with the 8-byte group it lies in, and never straddles two.
TEST(FieldTableTest, EachChannelValueLiesInTheGroupThatCarriesIt) {
    for (FieldBlock kind : {FieldBlock::Mic, FieldBlock::Music, FieldBlock::Effect, FieldBlock::Output}) {
        for (const Field& f : FieldsOf(kind)) {
            if (f.value.form == FieldForm::Spare) continue;
            // The group is the offset divided by GROUP_SIZE: with 8-byte groups, a field at offset
            // 26 belongs to group 3.
            EXPECT_EQ(f.group, f.offset / GROUP_SIZE) << f.key;
            // A band list spans many groups, so only its first byte is tied to its group; every
            // other row's last byte must fall in the same group as its first.
            if (f.value.form != FieldForm::Bands) {
                EXPECT_EQ((f.offset + Bytes(f) - 1) / GROUP_SIZE, f.group) << f.key;
            }
        }
    }
}

// An undo step names the group it changed: a group a field travels in without a name would be
// called "parameters".
TEST(FieldTableTest, EveryGroupAFieldTravelsInHasANameInBothLanguages) {
    for (FieldBlock kind : {FieldBlock::Mic, FieldBlock::Music, FieldBlock::Effect, FieldBlock::Output}) {
        // Each channel block must expose a band list row.
        ASSERT_NE(BandsField(kind), nullptr);
        for (const Field& f : FieldsOf(kind)) {
            // Rows with a negative group travel in no group, and band rows are skipped, so only
            // fields sent in a single group are looked up.
            if (f.group < 0 || f.value.form == FieldForm::Bands) continue;
            const BiText* name = GroupName(kind, f.group);
            ASSERT_NE(name, nullptr) << f.key;
            EXPECT_STRNE(name->zh, "") << f.key;
            EXPECT_STRNE(name->en, "") << f.key;
        }
    }
}

// What an undo sends: the groups whose fields differ, each once; the band list by band, and the
// second byte of a wide value counts. Spare bytes carry nothing the editor restores.
TEST(FieldTableTest, ChangedGroupsAreThoseOfTheFieldsThatDiffer) {
    std::uint8_t a[OUTPUT_BLOCK_SIZE] = {}, b[OUTPUT_BLOCK_SIZE] = {};
    EXPECT_TRUE(ChangedGroups(FieldBlock::Output, a, b).empty());
    // Changing a band's type byte must report that band's group, 3 here.
    b[3 * GROUP_SIZE + BandOff::TYPE] = 1;
    // Only the high byte of the two-byte gain differs, yet its group must still be reported.
    b[OutOff::GAIN + 1] = 1;
    // The delay's change adds no entry of its own to the expected list, so it must share a group
    // already counted, and that group is reported once.
    b[OutOff::DELAY] = 1;
    b[OutOff::NAME + 7] = 'x';
    b[0x5C] = b[0x6C] = 0xFF;
    // The result must match this exact list, order included.
    const std::vector<int> expected = {3, FindField(FieldBlock::Output, "gain_db")->group,
                                       FindField(FieldBlock::Output, "name")->group};
    EXPECT_EQ(ChangedGroups(FieldBlock::Output, a, b), expected);
}

TEST(FieldTableTest, LookupsByKeyAndByOffsetFindTheSameRow) {
    const Field* preDelay = FindField(FieldBlock::Effect, "reverb_pre_delay_ms");
    ASSERT_NE(preDelay, nullptr);
    // Both lookups must return the very same table entry, compared as pointers.
    EXPECT_EQ(preDelay, FieldAt(FieldBlock::Effect, EffectOff::REVERB_PRE_DELAY));
    // The row's upper code is the scale's own maximum, so the two cannot drift apart.
    EXPECT_EQ(preDelay->value.hi, Scale::ReverbPreDelay.max);
    EXPECT_EQ(preDelay->reportRow, 90);
    EXPECT_STREQ(preDelay->label.en, "Pre Delay/ms");

    // The music block has no feedback suppression: its byte is spare.
    EXPECT_NE(FindField(FieldBlock::Mic, "feedback_level"), nullptr);
    EXPECT_EQ(FindField(FieldBlock::Music, "feedback_level"), nullptr);
    EXPECT_EQ(FieldAt(FieldBlock::Music, MicOff::FEEDBACK)->value.form, FieldForm::Spare);

    EXPECT_EQ(FindField(FieldBlock::Output, "no_such_field"), nullptr);
    // FieldAt matches only a row's first byte, so the second byte of a wide field finds nothing.
    EXPECT_EQ(FieldAt(FieldBlock::Output, OutOff::GAIN + 1), nullptr); // inside a two-byte field
    // Keys must be unique within each kind; rows without a key are not counted.
    for (FieldBlock kind : ALL_KINDS) {
        std::set<std::string> keys;
        for (const Field& f : FieldsOf(kind))
            if (f.key) {
                EXPECT_TRUE(keys.insert(f.key).second) << "key twice: " << f.key;
            }
    }
}

TEST(FieldTableTest, TheCodesTheEditorProducesFitTheFieldAndItsChoices) {
    for (FieldBlock kind : ALL_KINDS) {
        for (const Field& f : FieldsOf(kind)) {
            if (!IsValue(f)) continue;
            // The code range each width can store: 0 to 255 for U8, 0 to 65535 for U16, and -32768
            // to 32767 for S16.
            const int low = f.width == FieldWidth::S16 ? -32768 : 0;
            const int high = f.width == FieldWidth::U8 ? 255 : f.width == FieldWidth::U16 ? 65535 : 32767;
            EXPECT_LE(low, f.value.lo) << f.key;
            EXPECT_LE(f.value.lo, f.value.hi) << f.key;
            EXPECT_LE(f.value.hi, high) << f.key;
            if (f.value.form == FieldForm::Choices) {
                // A Choices code indexes its list, so hi must be below the list's length.
                EXPECT_LT(f.value.hi, int(f.value.choices.size())) << f.key;
            }
            if (f.value.form == FieldForm::Number) {
                // A Number needs a scale to turn its code into a shown value.
                ASSERT_NE(f.value.scale, nullptr) << f.key;
            }
        }
    }
    // Only the outputs' type boxes offer the shelves.
    EXPECT_EQ(OfferedChoices(*FindField(FieldBlock::PeakingBand, "type")).size(), 1u);
    // The same type field offers one choice on a peaking band but three on an output band.
    EXPECT_EQ(OfferedChoices(*FindField(FieldBlock::OutputBand, "type")).size(), 3u);
}

// A box that names a number's or a switch's positions names each code the editor produces.
TEST(FieldTableTest, NamedPositionsCoverEveryProducedCode) {
    for (FieldBlock kind : ALL_KINDS) {
        for (const Field& f : FieldsOf(kind)) {
            // Only rows that name the positions of a number or a switch are checked here; Choices
            // rows are checked elsewhere. Such a row must start at code 0 and name every code up
            // to hi: with hi 4, it needs at least five names.
            if (f.value.choices.empty() || f.value.form == FieldForm::Choices) continue;
            EXPECT_EQ(f.value.lo, 0) << f.key;
            EXPECT_LE(f.value.hi + 1, int(f.value.choices.size())) << f.key;
        }
    }
    EXPECT_STREQ(OfferedChoices(*FindField(FieldBlock::Mic, "feedback_level")).back().text.en, "4 Level");
    EXPECT_STREQ(OfferedChoices(*FindField(FieldBlock::Output, "inverted")).back().text.en, "Pol-");
}

TEST(FieldTableTest, FieldsReadAndWriteWithTheirWidthAndSign) {
    std::uint8_t block[OUTPUT_BLOCK_SIZE] = {};
    const Field& gain = *FindField(FieldBlock::Output, "gain_db");                  // S16
    const Field& delay = *FindField(FieldBlock::Output, "delay_ms");                // U16
    const Field& release = *FindField(FieldBlock::Output, "limit_release");         // U8
    const Field& threshold = *FindField(FieldBlock::Output, "limit_threshold_dbu"); // S16
    WriteField(block, gain, -5);
    // 40000 exceeds the signed 16-bit range, so reading it back proves the U16 row reads unsigned.
    WriteField(block, delay, 40000);
    WriteField(block, release, 200);
    EXPECT_EQ(ReadField(block, gain), -5);
    EXPECT_EQ(ReadField(block, delay), 40000);
    EXPECT_EQ(ReadField(block, release), 200);
    EXPECT_EQ(ReadField(block, threshold), 0); // its neighbours left alone
    // The two bytes show -5 stored as 0xFFFB, low byte first.
    EXPECT_EQ(block[OutOff::GAIN], 0xFB);
    EXPECT_EQ(block[OutOff::GAIN + 1], 0xFF);
}

TEST(FieldTableTest, ChoiceWordsAreDistinctAndOfferedChoicesHaveBothTexts) {
    for (FieldBlock kind : ALL_KINDS) {
        for (const Field& f : FieldsOf(kind)) {
            if (f.value.form != FieldForm::Choices) continue;
            std::set<std::string> words;
            // Choice words must be distinct within one field; both texts are checked only for the
            // choices actually offered.
            for (const Choice& c : f.value.choices) EXPECT_TRUE(words.insert(c.word).second) << c.word;
            for (const Choice& c : OfferedChoices(f)) {
                EXPECT_STRNE(c.text.zh, "") << c.word;
                EXPECT_STRNE(c.text.en, "") << c.word;
            }
        }
    }
    // An index past the end or below zero gives an empty text.
    EXPECT_STREQ(ChoiceText(Choices::RELEASE, 6), ""); // beyond the list
    EXPECT_STREQ(ChoiceText(Choices::RELEASE, -1), "");
}

TEST(PiecewiseTimeTest, FineAndWholeMillisecondsMeetAtTheBreakpoint) {
    struct Case {
        const PiecewiseTime& time;
        int p;
        double ms;
    };
    const Case cases[] = {{DELAY_TIME, 0, 0.0},    {DELAY_TIME, 99, 9.9},    {DELAY_TIME, 100, 10.0},
                          {DELAY_TIME, 150, 60.0}, {ATTACK_TIME, 0, 0.3},    {ATTACK_TIME, 6, 0.9},
                          {ATTACK_TIME, 7, 1.0},   {ATTACK_TIME, 106, 100.0}};
    // DELAY_TIME counts 0.1 ms up to code 99, then whole milliseconds from 10 ms at code 100, so
    // code 150 is 10 + 50 = 60 ms. ATTACK_TIME starts at 0.3 ms and steps 0.1 ms to 0.9 ms at code
    // 6, then whole milliseconds from 1 ms at code 7, so code 106 is 1 + 99 = 100 ms.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PiecewiseMs(c.time, c.p), c.ms) << c.p;
    EXPECT_EQ(PiecewiseOf(ENumFormat::DelayMs), &DELAY_TIME);
    EXPECT_EQ(PiecewiseOf(ENumFormat::Attack), &ATTACK_TIME);
    // Formats without a breakpoint table, such as Db, map to null.
    EXPECT_EQ(PiecewiseOf(ENumFormat::Db), nullptr);
}

} // namespace
