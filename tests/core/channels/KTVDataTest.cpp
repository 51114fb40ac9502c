/*
 * Tests the whole-program model that owns the effect, microphone, music and six output channels.
 * NextPendingFrame scans the objects in a fixed order: effect, mic, music, then outputs 0 to 5.
 * Within each object the groups also go in a fixed order. It returns one frame per call and writes
 * a group into the live image only when that group's frame is built; with nothing pending it
 * returns a meter poll. Edits made while unlinked mark nothing and reach the image only through
 * StoreToImage, and LoadFromRecord reads a whole record without marking anything.
 */
#include <random>

#include "core/channels/KTV_Data.h"
#include "core/channels/ModelFixture.h"

namespace {

class KTVDataTest : public ModelTest {
protected:
    using Addr = std::array<int, 3>;

    // Drains the pending frames up to the first meter poll.
    std::vector<Addr> Drain() {
        // The guard caps the loop at 200 frames, so a scan that never runs dry fails instead of
        // hanging; the full scan expected below is 7 + 2×14 + 6×12 = 107 frames.
        std::vector<Addr> sent;
        for (int guard = 0; guard < 200; ++guard) {
            SendDataPtr frame = data.NextPendingFrame();
            // A meter poll means no group is pending, so it ends the drain and is not recorded.
            if (IsMeterPoll(frame)) return sent;
            // Address gives the block, index and group of the frame.
            sent.push_back(Address(frame));
        }
        ADD_FAILURE() << "the scan never ran dry";
        return sent;
    }

    CKTV_Data data{image, link};
};

TEST_F(KTVDataTest, NothingPendingGivesTheMeterPoll) {
    link.deviceId = 7;
    // The poll is checked twice to show it repeats on every idle call rather than being sent once.
    for (int i = 0; i < 2; ++i) {
        SendDataPtr frame = data.NextPendingFrame();
        ASSERT_TRUE(IsMeterPoll(frame));
        EXPECT_EQ(frame->data[FrameOff::DEVICE], 7);
    }
}

TEST_F(KTVDataTest, ScanOrderIsFixedNotThatOfTheEdits) {
    link.linked = 1;
    // Every group of every object, edited from the last in scan order to the first.
    for (int k = OUTPUT_COUNT - 1; k >= 0; --k) {
        CKTV_OutData& out = data.Output(k);
        for (int b = 6; b >= 0; --b) out.Band(b).SetGainIndex(310 + b);
        out.SetLimitAttack(10);
        out.SetMicMix(10);
        out.LowPass().SetSlope(1, true);
        out.SetSwitch(1);
        out.SetName("O");
    }
    for (CInputChannel* in : {static_cast<CInputChannel*>(&data.Music()), static_cast<CInputChannel*>(&data.Mic())}) {
        for (int b = 8; b >= 0; --b) in->Band(b).SetGainIndex(320);
        in->HighPass().SetFrequency(80, true);
        in->SetLimitThreshold(400);
        in->SetNoiseGate(10);
        in->SetDelay(5);
        in->SetName("In");
    }
    CEffect_Data& effect = data.Effect();
    for (int b = 2; b >= 0; --b) effect.Band(b).SetGainIndex(330);
    effect.LowPass().SetFrequency(9000, true);
    effect.SetReverbTime(20);
    effect.SetEchoLevel(60);
    effect.SetAllPending(true); // the name is only ever marked this way

    // The effect sends name group 11, echo 9, reverb 10, crossover 8, then bands 0-2.
    std::vector<Addr> expected = {{2, 0, 11}, {2, 0, 9}, {2, 0, 10}, {2, 0, 8}, {2, 0, 0}, {2, 0, 1}, {2, 0, 2}};
    // The mic is block 1 index 0 and the music block 3 index 2; each sends name 13, settings 9,
    // gate 11, limiter 12, crossover 10, then bands 0-8.
    for (const Addr in : {Addr{1, 0, 0}, Addr{3, 2, 0}}) {
        for (const int g : {13, 9, 11, 12, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8}) expected.push_back({in[0], in[1], g});
    }
    // Each output sends groups 14, 9, 10, 11 and 13, then bands 0-6.
    for (int k = 0; k < OUTPUT_COUNT; ++k)
        for (const int g : {14, 9, 10, 11, 13, 0, 1, 2, 3, 4, 5, 6}) expected.push_back({4, k, g});
    EXPECT_EQ(Drain(), expected);
}

TEST_F(KTVDataTest, OneFramePerCallAndOnePerGroup) {
    link.linked = 1;
    data.Mic().SetDelay(30);
    data.Effect().SetEchoLevel(61);
    data.Mic().SetPolarity(1); // same group as the delay: travels in the same frame

    SendDataPtr first = data.NextPendingFrame();
    // The effect's echo leaves first even though the mic was edited first, because the effect
    // comes first in the scan.
    ExpectGroupWrite(first, BLOCK_EFFECT, 0, 9);
    EXPECT_EQ(image.Live().effect[EffectOff::ECHO_LEVEL], 61);
    EXPECT_EQ(image.Live().mic[MicOff::DELAY], 0); // not written before its turn

    SendDataPtr second = data.NextPendingFrame();
    ExpectGroupWrite(second, BLOCK_MIC, 0, 9);
    // Payload index 1 is the polarity and index 4 the delay's low byte, as in the mic settings
    // layout.
    EXPECT_EQ(Payload(second)[1], 1);  // polarity
    EXPECT_EQ(Payload(second)[4], 30); // delay
    EXPECT_TRUE(IsMeterPoll(data.NextPendingFrame()));
}

TEST_F(KTVDataTest, UnlinkedEditsReachTheImageOnlyThroughStoreToImage) {
    const ProgramRecord before = image.Live();
    data.Mic().SetDelay(42);
    data.Output(2).SetGain(33);
    data.Effect().Band(1).SetGainIndex(400);
    link.linked = 1;
    // Unlinked edits set no marks, so even once the link is on there is nothing to send.
    EXPECT_TRUE(IsMeterPoll(data.NextPendingFrame()));
    EXPECT_EQ(std::memcmp(&before, &image.Live(), sizeof before), 0);

    data.StoreToImage();
    EXPECT_EQ(Rd16(image.Live().mic + MicOff::DELAY), 42);
    EXPECT_EQ(Rd16(image.Live().out[2] + OutOff::GAIN), 33);
    // Effect band 1 starts at offset 8; gain index 400 is stored as 700.
    EXPECT_EQ(Rd16(image.Live().effect + 8 + BandOff::GAIN), 700);
    // Storing writes the image without marking any group.
    EXPECT_TRUE(IsMeterPoll(data.NextPendingFrame()));
}

TEST_F(KTVDataTest, ClearPendingDropsEveryEdit) {
    link.linked = 1;
    data.Effect().SetEchoDelay(9);
    data.Mic().Band(3).SetGainIndex(200);
    data.Music().LowPass().SetFrequency(5000, true);
    data.Output(5).SetName("Sub");
    data.Output(4).HighPass().SetFrequency(60, true);
    // The marks on every object are dropped, including the outputs and the filters.
    data.ClearPending();
    EXPECT_TRUE(IsMeterPoll(data.NextPendingFrame()));
}

TEST_F(KTVDataTest, EffectIsLoadedOnlyForTheLiveProgramNumbers) {
    struct Case {
        int number;
        bool loadsEffect;
    };
    // Only program numbers 0 and 10 load the effect block. For -1 and 3 the effect keeps its
    // default echo level 50, while the mic loads in every case.
    for (const Case c : {Case{-1, false}, Case{0, true}, Case{10, true}, Case{3, false}}) {
        SCOPED_TRACE(c.number);
        // Each case gets a fresh model, so one case's load cannot carry into the next.
        CKTV_Data fresh{image, link};
        ProgramRecord record = image.Live();
        record.effect[EffectOff::ECHO_LEVEL] = 12;
        Wr16(record.mic + MicOff::DELAY, 77);
        fresh.LoadFromRecord(record, c.number);
        EXPECT_EQ(fresh.Effect().GetEchoLevel(), c.loadsEffect ? 12 : 50);
        EXPECT_EQ(fresh.Mic().GetDelay(), 77);
    }
}

TEST_F(KTVDataTest, LoadingWhileLinkedQueuesNothing) {
    // Loaded crossovers and bands pass through the filters' setters; none may stay pending.
    ProgramRecord record = image.Live();
    // For the three channels that share this layout, the high pass sits at the crossover offset
    // and the low pass 4 bytes after it.
    const std::pair<std::uint8_t*, int> crossovers[] = {
        {record.mic, MicOff::HIGH_PASS}, {record.music, MicOff::HIGH_PASS}, {record.effect, EffectOff::HIGH_PASS}};
    for (const auto& [block, at] : crossovers) {
        Wr16(block + at, 120);
        Wr16(block + at + 4, 7000);
    }
    for (auto& out : record.out) Wr16(out + OutOff::HIGH_PASS, 90);
    // Music band 2 has a stored gain of 640, read back as index 340.
    Wr16(record.music + 8 * 2 + BandOff::GAIN, 640);
    link.linked = 1;
    data.LoadFromRecord(record, 0);
    EXPECT_EQ(data.Mic().HighPass().GetFrequency(), 120);
    EXPECT_EQ(data.Effect().LowPass().GetFrequency(), 7000);
    EXPECT_EQ(data.Output(3).HighPass().GetFrequency(), 90);
    EXPECT_EQ(data.Music().Band(2).GetGainIndex(), 340);
    EXPECT_TRUE(IsMeterPoll(data.NextPendingFrame()));
}

TEST_F(KTVDataTest, StoreToImageWritesBackWhatWasLoadedAndNothingElse) {
    // A live record with values in every field and marks in the bytes the editor must leave
    // alone; loaded, then stored over an image filled with 0x00 and with 0xFF. Bytes that come
    // out equal both times were written and must be the loaded ones; the others must be exactly
    // the bytes the editor never writes.
    std::mt19937 rng(7);
    // Seed 7 fills every byte with noise, so the bytes the store leaves alone carry recognisable
    // marks.
    auto* raw = reinterpret_cast<std::uint8_t*>(&image.Live());
    for (int i = 0; i < PROGRAM_RECORD_SIZE; ++i) raw[i] = static_cast<std::uint8_t>(rng());
    // The values are chosen so that storing gives back the same bytes: gain 650, bandwidth 25, and
    // a slope byte of 0 for type 0 and 1 otherwise.
    auto validBand = [](std::uint8_t* b, int hz, int type) {
        Wr16(b + BandOff::FREQ, hz);
        Wr16(b + BandOff::GAIN, 650);
        Wr16(b + BandOff::BW, 25);
        b[BandOff::SLOPE] = type == 0 ? 0 : 1;
        b[BandOff::TYPE] = static_cast<std::uint8_t>(type);
    };
    // Both crossovers sit in one 8-byte run: the high pass frequency and its two mode bytes, then
    // the low pass frequency and its two mode bytes.
    auto validCrossovers = [](std::uint8_t* x, int hp, int lp) {
        Wr16(x, hp);
        x[2] = 1;
        x[3] = 2;
        Wr16(x + 4, lp);
        x[6] = 2;
        x[7] = 1;
    };
    for (int b = 0; b < 9; ++b) {
        validBand(image.Live().mic + 8 * b, 100 + b, 0);
        validBand(image.Live().music + 8 * b, 1000 + b, b % 2);
    }
    for (int b = 0; b < 3; ++b) validBand(image.Live().effect + 8 * b, 3000 + b, 0);
    for (auto& out : image.Live().out) {
        for (int b = 0; b < 7; ++b) validBand(out + 8 * b, 200 + b, b == 3 ? 2 : 0);
        validCrossovers(out + OutOff::HIGH_PASS, 50, 90);
        std::memcpy(out + OutOff::NAME, "Zone\0\0\0", 8);
        // The model stores one effect mix level into both bytes, so B must equal A for the round
        // trip to match.
        out[OutOff::EFFECT_MIX_B] = out[OutOff::EFFECT_MIX_A];
    }
    validCrossovers(image.Live().mic + MicOff::HIGH_PASS, 60, 12000);
    validCrossovers(image.Live().music + MicOff::HIGH_PASS, 70, 11000);
    validCrossovers(image.Live().effect + EffectOff::HIGH_PASS, 80, 10000);
    // Each name fits in 7 characters plus a terminator, so no refusal notice is expected at the
    // check below.
    std::memcpy(image.Live().mic + MicOff::NAME, "Voice  ", 8);
    std::memcpy(image.Live().music + MicOff::NAME, "Track  ", 8);
    std::memcpy(image.Live().effect + EffectOff::NAME, "Room   ", 8);
    const ProgramRecord source = image.Live();
    data.LoadFromRecord(source, 0);

    ProgramRecord stored[2];
    // The image is stored once over 0x00 and once over 0xFF. A byte that is equal in both runs was
    // written by the store; one that differs kept the fill.
    for (int run = 0; run < 2; ++run) {
        std::memset(&image.Live(), run ? 0xFF : 0x00, sizeof image.Live());
        data.StoreToImage();
        stored[run] = image.Live();
    }
    EXPECT_TRUE(notifier.messages.empty());

    // Record offsets of the bytes no writer touches.
    std::vector<bool> untouched(PROGRAM_RECORD_SIZE, false);
    auto mark = [&](int blockAt, std::initializer_list<std::pair<int, int>> ranges) {
        for (const auto& [from, to] : ranges)
            for (int i = from; i <= to; ++i) untouched[static_cast<std::size_t>(blockAt + i)] = true;
    };
    mark(0, {{0, 31}}); // program and effect names
    mark(offsetof(ProgramRecord, effect), {{0x18, 0x3F}, {0x4C, 0x4D}, {0x4F, 0x4F}, {0x55, 0x56}});
    mark(offsetof(ProgramRecord, mic), {{0x59, 0x5F}, {0x64, 0x67}});
    // The music block also leaves its feedback and 0x4A bytes, which only the mic writes.
    mark(offsetof(ProgramRecord, music), {{0x48, 0x48}, {0x4A, 0x4A}, {0x59, 0x5F}, {0x64, 0x67}});
    for (int k = 0; k < OUTPUT_COUNT; ++k)
        mark(offsetof(ProgramRecord, out) + OUTPUT_BLOCK_SIZE * k, {{0x38, 0x47}, {0x5C, 0x67}, {0x6C, 0x6F}});

    const auto* zeroRun = reinterpret_cast<const std::uint8_t*>(&stored[0]);
    const auto* ffRun = reinterpret_cast<const std::uint8_t*>(&stored[1]);
    const auto* src = reinterpret_cast<const std::uint8_t*>(&source);
    for (int i = 0; i < PROGRAM_RECORD_SIZE; ++i) {
        // Written bytes must equal the source, and the unwritten ones must match the list exactly,
        // so both an extra write and a skipped field fail here.
        const bool written = zeroRun[i] == ffRun[i];
        EXPECT_EQ(written, !untouched[static_cast<std::size_t>(i)]) << "record byte " << i;
        if (written) {
            EXPECT_EQ(zeroRun[i], src[i]) << "record byte " << i;
        }
    }
}

TEST_F(KTVDataTest, StrayIndexesStayInsideTheRoutes) {
    // Indexes out of range clamp: the single mic and music answer any index, and outputs clamp to
    // 0..5.
    EXPECT_EQ(&data.Mic(1), &data.Mic(0));
    EXPECT_EQ(&data.Music(-3), &data.Music(0));
    EXPECT_EQ(&data.Output(-1), &data.Output(0));
    EXPECT_EQ(&data.Output(6), &data.Output(5));
    EXPECT_EQ(data.Output(5).GetIndex(), 5);
    // The music channel is 2, the same index its frames and scan addresses use.
    EXPECT_EQ(data.Music().GetChannel(), 2);
}

TEST_F(KTVDataTest, ForeignRecordsLoadSafely) {
    // Any byte anywhere: loading, drawing, texts and writing back must stay in bounds (the
    // sanitizer build turns a stray access into a failure).
    data.SetGraphSize({0, 0, 640, 240});
    // With the ceiling on, the subwoofer clamp also runs during these loads.
    image.system.swCeilingOn = 1;
    for (const unsigned seed : {1u, 2u, 0u}) {
        std::mt19937 rng(seed);
        ProgramRecord record;
        auto* raw = reinterpret_cast<std::uint8_t*>(&record);
        // Seeds 1 and 2 give random records; seed 0 fills every byte with 0xFF.
        for (int i = 0; i < PROGRAM_RECORD_SIZE; ++i) raw[i] = seed ? static_cast<std::uint8_t>(rng()) : 0xFF;
        data.LoadFromRecord(record, 0);
        std::vector<CChannelModel*> all = {&data.Effect(), &data.Mic(), &data.Music()};
        for (int k = 0; k < OUTPUT_COUNT; ++k) all.push_back(&data.Output(k));
        std::string texts;
        for (CChannelModel* ch : all) {
            // Curves and the band texts are computed for every band of every channel from whatever
            // was loaded.
            ch->RecomputeCurve();
            for (int b = 0; b < ch->BandCount(); ++b)
                texts += ch->Band(b).TypeText() + ch->Band(b).SlopeText() + ch->Band(b).FamilyText();
        }
        data.StoreToImage();
        const auto& live = image.Live();
        texts += Cell(FieldBlock::Mic, MicOff::FEEDBACK, live.mic) +
                 Cell(FieldBlock::Output, OutOff::LIMIT_RELEASE, live.out[5]) +
                 Cell(FieldBlock::Output, OutOff::LIMIT_ATTACK, live.out[5]) +
                 EffectCell(data.Effect(), EffectOff::ECHO_SPACE) +
                 Cell(FieldBlock::Music, MicOff::NOISE_GATE, live.music);
        EXPECT_FALSE(texts.empty());
        // The link is on only for this edit, so the next load and store run unlinked; after a
        // foreign load, an edit must still give a normal group 9 frame for output 5.
        link.linked = 1;
        data.Output(5).SetGain(1);
        ExpectGroupWrite(data.NextPendingFrame(), BLOCK_OUTPUT, 5, 9);
        link.linked = 0;
    }
}

} // namespace
